
namespace kestrune {

// The cue list window as its model sees it: shown or hidden, told of every change of the lines
// before and after it is made (a table model passes these on to its views), and asked to start
// editing a line's notes in place.
//
// Window thread only.
#pragma once

struct CueListChange {
  enum Kind {
    kInsert,     // a line at `index`
    kRemove,     // the line at `index`
    kMove,       // the line at `index` goes to `to`
    kNotes,      // the notes of the line at `index`
    kReset,      // every line removed
    kSelection,  // the selection is now `index` (-1: none); the line is scrolled into view
  };
  Kind kind;
  int index = -1;
  int to = -1;
};

class ICueListView {
 public:
  virtual ~ICueListView() = default;

  virtual bool IsShown() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void BeforeChange(const CueListChange& change) = 0;
  virtual void AfterChange(const CueListChange& change) = 0;
  // Starts the in-place editor on the notes of line `index`; the view ends it with the
  // model's EndEditNotes or CancelEditNotes.
  virtual void BeginEditNotes(int index) = 0;
};

}  // namespace kestrune
