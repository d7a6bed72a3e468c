// The save dialog of Save Cue List Audio As: the remembered extension picks the default
// extension and the filter's order; the chosen name's extension is remembered.
#include <gtest/gtest.h>

#include "cuelist/SaveCueListDlgModel.h"
#include "foundation/MemorySettings.h"

using namespace kestrune;

namespace {

TEST(SaveCueListDlgModelTest, RememberedExtensionChoosesTheDialog) {
  struct Case {
    const char* stored;  // null: nothing stored
    const char* extension;
    const char* filter;
  };
  const Case cases[] = {
      {nullptr, "mp3", "Generic MP3 file (*.mp3)|*.mp3|Kestrune file (*.ap3)|*.ap3||"},
      {".mp3", "mp3", "Generic MP3 file (*.mp3)|*.mp3|Kestrune file (*.ap3)|*.ap3||"},
      {".ap3", "ap3", "Kestrune file (*.ap3)|*.ap3|Generic MP3 file (*.mp3)|*.mp3||"},
      // Anything else is not ".mp3": the archive type comes first.
      {".MP3", "ap3", "Kestrune file (*.ap3)|*.ap3|Generic MP3 file (*.mp3)|*.mp3||"},
      {".wav", "ap3", "Kestrune file (*.ap3)|*.ap3|Generic MP3 file (*.mp3)|*.mp3||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    MemorySettings settings;
    if (c.stored) {
      ASSERT_TRUE(settings.WriteString("File", "DefaultExtension", c.stored));
    }
    const SaveCueListDlgModel model(settings);
    EXPECT_EQ(model.DefaultExtension(), c.extension);
    EXPECT_EQ(model.Filter(), c.filter);
  }
}

TEST(SaveCueListDlgModelTest, ChosenExtensionIsRemembered) {
  struct Case {
    const char* path;
    const char* remembered;
  };
  const Case cases[] = {
      {"/home/u/cue.ap3", ".ap3"},
      {"/home/u/cue.backup.mp3", ".mp3"},  // the last extension
      {"/home/u/noextension", ".ap3"},     // no dot: the earlier choice stays
      {"/home/u/my.folder/cue", ".ap3"},   // a dot in a folder is no extension
      {"cue.", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MemorySettings settings;
    ASSERT_TRUE(settings.WriteString("File", "DefaultExtension", ".ap3"));
    SaveCueListDlgModel model(settings);
    EXPECT_TRUE(model.Accept(c.path));
    EXPECT_EQ(settings.GetString("File", "DefaultExtension", ""), c.remembered);
    EXPECT_EQ(SaveCueListDlgModel(settings).RememberedExtension(), c.remembered);
  }
}

}  // namespace
