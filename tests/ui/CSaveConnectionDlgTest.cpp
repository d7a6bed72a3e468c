// The Save Connection State dialog on screen: "&Save" needs a path, "..." asks the picker with
// the dialog's request, and the boxes reach the model.
#include "ui/CSaveConnectionDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "session/SaveConnectionDlgModel.h"
#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

// Each case gets a fresh model, picker and dialog, so nothing carries over from one case to the
// next.
TEST(CSaveConnectionDlg, PathBoxesAndPicker) {
  struct Case {
    const char* name;
    const char* typed;   // null: nothing typed
    const char* picked;  // null: the picker is not used; "": cancelled
    bool password;
    bool archive;
    bool accepted;
    const char* path;
    const char* browsed;
  };
  const Case cases[] = {
      {"nothing typed", nullptr, nullptr, true, true, false, "", ""},
      {"typed name", "studio", nullptr, true, false, true, "studio", ""},
      {"picked", nullptr, "/home/u/Desktop/studio.apcf", false, true, true, "/home/u/Desktop/studio.apcf",
       "/home/u/Desktop/studio.apcf"},
      {"picker cancelled keeps the text", "mine", "", true, true, true, "mine", ""},
  };
  for (const Case& c : cases) {
    SaveConnectionDlgModel model;
    std::vector<FileDialogRequest> asked;
    // The picker records every request it gets and returns nullopt both when picked is null and
    // when it is empty, so "" acts as Cancel.
    FilePicker picker = [&](const FileDialogRequest& request) -> std::optional<std::string> {
      asked.push_back(request);
      if (c.picked == nullptr || *c.picked == '\0') return std::nullopt;
      return std::string(c.picked);
    };
    CSaveConnectionDlg dialog(nullptr, model, picker);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.SavePasswordBox()->isChecked()) << c.name;
    EXPECT_TRUE(dialog.SaveArchiveBox()->isChecked()) << c.name;
    // Both boxes start checked, and "&Save" stays disabled until the path is not empty.
    EXPECT_FALSE(dialog.SaveButton()->isEnabled()) << c.name << ": no path yet";
    if (c.typed != nullptr) QTest::keyClicks(dialog.PathEdit(), QString::fromLatin1(c.typed));
    if (c.picked != nullptr) {
      QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
      ASSERT_EQ(asked.size(), 1u) << c.name;
      EXPECT_TRUE(asked[0].save) << c.name;
      EXPECT_EQ(asked[0].defaultExtension, "apcf") << c.name;
      EXPECT_EQ(asked[0].filter, "Archive Player connection file (*.apcf)|*.apcf||") << c.name;
      // The picker is offered whatever was typed as the initial name, or "" when nothing was
      // typed.
      EXPECT_EQ(asked[0].initialName, c.typed ? c.typed : "") << c.name;
    }
    // A click flips a box, so it is only clicked when its state differs from the one the case
    // wants.
    if (c.password != dialog.SavePasswordBox()->isChecked()) QTest::mouseClick(dialog.SavePasswordBox(), Qt::LeftButton);
    if (c.archive != dialog.SaveArchiveBox()->isChecked()) QTest::mouseClick(dialog.SaveArchiveBox(), Qt::LeftButton);
    if (std::string(c.name) == "typed name") uitest::SaveShot(dialog, QStringLiteral("dialog-save-connection"));
    // Return in the path field stands for "&Save"; with an empty path the dialog is not accepted
    // and stays visible.
    QTest::keyClick(dialog.PathEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name;
    EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.name;
    // A picked path replaces the text; after a cancelled pick the typed "mine" remains and no
    // browsed path is recorded.
    EXPECT_EQ(model.path, c.path) << c.name;
    EXPECT_EQ(model.GetBrowsedPath(), c.browsed) << c.name;
    // The box values are only checked when the dialog was accepted.
    if (c.accepted) {
      EXPECT_EQ(model.savePassword, c.password) << c.name;
      EXPECT_EQ(model.saveArchive, c.archive) << c.name;
    }
  }
}

}  // namespace
