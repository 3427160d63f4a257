// The keys and the focus of the program's dialogs, typed as the user types them: where a dialog opens
// the focus, what an edit shows selected then, and how Tab, Enter and Ctrl+Enter act in a comment box.
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/kit/comment_box.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/search/search_wildcard_dialog.h"
#include "dialogs/structure/rename_dialog.h"
#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace dialogdriving;

// Shows the dialog and waits until it has the keyboard.
void Open(QDialog& dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

void TypeIntoFocus(const QString& text)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void PressIntoFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

TEST(DialogKeysTest, AddFolderOpensInItsCommentSoATypedBlankPressesNothing)
{
    CDialogAddFolder dialog(QStringLiteral("$/A"), QStringLiteral("/home/u/lib"), false, nullptr);
    Open(dialog);
    EXPECT_EQ(QApplication::focusWidget(), Control<CCommentBox>(dialog, 1190));
    TypeIntoFocus(QStringLiteral("abc def"));
    EXPECT_TRUE(dialog.isVisible()) << "a blank pressed a button";
    EXPECT_EQ(dialog.Comment(), QStringLiteral("abc def"));
    EXPECT_FALSE(dialog.Recursive());
}

// An edit that takes the focus when its dialog opens shows its text unselected with the cursor at its
// end, so that typing goes on from what it holds; a dialog that selects the text itself keeps it so, as
// Wildcard Search does with the remembered pattern, which typing replaces.
TEST(DialogKeysTest, AnEditOpenedWithTheFocusShowsItsTextUnselectedUnlessTheDialogSelectedIt)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        int editId;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"wildcard search",
            [] {
                CWildcardSearchSettings settings;
                settings.pattern = QStringLiteral("*.hpp");
                return std::make_unique<CDialogWildcardSearch>(settings, nullptr);
            },
            1498, "*.cpp", "*.cpp"},
        {"rename",
            [] { return std::make_unique<CDialogRename>(QStringLiteral("old.txt"), nullptr, nullptr); }, 1171,
            "new.txt", "new.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> dialog = c.make();
        Open(*dialog);
        auto* edit = Control<QLineEdit>(*dialog, c.editId);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        for (const QChar key : QString::fromLatin1(c.typed)) {
            if (key == u'\b')
                PressIntoFocus(Qt::Key_Backspace);
            else
                TypeIntoFocus(QString(key));
        }
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.expected));
    }
}

// Every multi-line comment box: Enter makes a new line, Tab and Shift+Tab leave it, and Ctrl+Enter
// presses the dialog's OK from it.
TEST(DialogKeysTest, TabLeavesACommentBoxEnterMakesALineAndCtrlEnterPressesOk)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        int commentId;
        std::function<QString(QDialog&)> comment; // as the caller reads it after OK
    };
    CDirectoryCache cache;
    const Case cases[] = {
        {"check in",
            [&cache] {
                CCheckInDialogServices services;
                services.cache = &cache;
                CCheckInDialogValues values;
                values.mode = 2;
                values.itemPath = QStringLiteral("$/");
                return std::make_unique<CDialogCheckIn>(values, services, nullptr);
            },
            1157, [](QDialog& d) { return static_cast<CDialogCheckIn&>(d).Values().comment; }},
        {"add folder",
            [] {
                return std::make_unique<CDialogAddFolder>(
                    QStringLiteral("$/A"), QStringLiteral("/home/u/lib"), false, nullptr);
            },
            1190, [](QDialog& d) { return static_cast<CDialogAddFolder&>(d).Comment(); }},
        {"add file", [] { return std::make_unique<CDialogAddFile>(nullptr); }, 1085,
            [](QDialog& d) { return static_cast<CDialogAddFile&>(d).Comment(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> dialog = c.make();
        Open(*dialog);
        auto* comment = Control<QPlainTextEdit>(*dialog, c.commentId);
        ASSERT_NE(comment, nullptr);
        QTest::mouseClick(comment->viewport(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), comment);
        TypeIntoFocus(QStringLiteral("one"));
        PressIntoFocus(Qt::Key_Return);
        TypeIntoFocus(QStringLiteral("two"));
        EXPECT_TRUE(dialog->isVisible()) << "Enter is a new line in the comment";

        PressIntoFocus(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), comment) << "Tab stayed in the comment";
        PressIntoFocus(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), comment) << "Shift+Tab comes back";
        PressIntoFocus(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), comment) << "Shift+Tab stayed in the comment";
        EXPECT_EQ(comment->toPlainText(), QStringLiteral("one\ntwo"));

        QTest::mouseClick(comment->viewport(), Qt::LeftButton);
        PressIntoFocus(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(dialog->isVisible()) << "Ctrl+Enter did not press OK";
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(c.comment(*dialog), QStringLiteral("one\ntwo"));
    }
}

// Alt with a letter that no control of the dialog carries does nothing where the focus is: it types no
// letter into a field or a comment. A letter a control carries still reaches that control.
TEST(DialogKeysTest, AltWithALetterNoControlCarriesTypesNothing)
{
    QTemporaryDir folder;
    CRegistryStore hive(folder.filePath(QStringLiteral("hive")), RegistryHive::CurrentUser);
    FakeSecretStore secrets;
    CGetDialogValues get;
    get.mode = 0; // one file: the dialog has no Recursive box
    get.itemPath = QStringLiteral("$/src");
    get.defaultFolder = QStringLiteral("/home/u/src");
    get.fileName = QStringLiteral("aio.h");
    CDialogGet getDialog(get, {&hive, &secrets, nullptr}, nullptr);
    Open(getDialog);
    auto* target = Control<QLineEdit>(getDialog, 1161);
    ASSERT_EQ(QApplication::focusWidget(), target);
    PressIntoFocus(Qt::Key_R, Qt::AltModifier);
    PressIntoFocus(Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(target->text(), QStringLiteral("/home/u/src/aio.h"));
    auto* writable = Control<QCheckBox>(getDialog, 1007);
    ASSERT_FALSE(writable->isChecked());
    PressIntoFocus(Qt::Key_W, Qt::AltModifier);
    WaitFor([&] { return writable->isChecked(); }); // a mnemonic presses its button as a short click
    EXPECT_TRUE(writable->isChecked()) << "Make &Writable no longer answers its letter";
    EXPECT_EQ(target->text(), QStringLiteral("/home/u/src/aio.h"));

    CDirectoryCache cache;
    CCheckInDialogServices services;
    services.cache = &cache;
    CCheckInDialogValues values;
    values.mode = 2;
    values.itemPath = QStringLiteral("$/");
    CDialogCheckIn checkIn(values, services, nullptr);
    Open(checkIn);
    auto* comment = Control<QPlainTextEdit>(checkIn, 1157);
    QTest::mouseClick(comment->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), comment);
    TypeIntoFocus(QStringLiteral("abc"));
    PressIntoFocus(Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(comment->toPlainText(), QStringLiteral("abc"));
}

} // namespace
