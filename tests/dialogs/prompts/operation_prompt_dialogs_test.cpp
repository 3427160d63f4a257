// The questions of a running operation, through the prompter the session calls: each dialog driven
// as the user would, every answer checked against what the operation receives.
#include "dialogs/prompts/operation_prompt_dialogs.h"

#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/prompts/handling_merge_dialog.h"
#include "dialogs/prompts/yes_no_all_dialog.h"
#include "foundation/global_functions.h"
#include "mainwindow/main_frame.h"
#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using namespace dialogdriving;

// Builds the question a test asks. The text is the same whatever the kind, so label 1150 can be
// compared with question.text in any dialog, while kind, mergePossible and mode decide which
// dialog opens and which help page it asks for.
CPromptQuestion Question(CPromptKind kind, int mergePossible = 0, int mode = 0)
{
    CPromptQuestion question;
    question.kind = kind;
    question.text = QStringLiteral("Your working folder contains a writable and modified copy of /w/a.txt.");
    question.mergePossible = mergePossible;
    question.mode = mode;
    return question;
}

// Delivers the key the way a user's press arrives: to the widget with the focus, which passes it
// up to the dialog if it does not use it. With no focus widget the dialog gets it directly.
// sendEvent is synchronous, so the key has been handled by the time this returns.
void PressKey(QWidget& dialog, int key)
{
    QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Sets a radio button or check box by id instead of toggling it, so ticking one that is already
// ticked leaves it ticked. The ASSERT leaves this helper alone: after a missing control the
// failure is recorded and the caller's next step still runs.
void Check(QWidget& dialog, int id)
{
    auto* button = Control<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->setChecked(true);
}

// Records the message boxes with their styles and answers each from the script, else with its
// default button.
class StyledMessages : public IMessageService
{
public:
    // Each call adds one entry to owners, texts and styles, so equal indexes describe the same box
    // as long as none of the lists is cleared. An answer of 0 stands for "not scripted" and falls
    // back to the default button that the style names, which is what Enter would press.
    int ShowMessageBox(QObject* owner, const QString&, const QString& text, unsigned style, int) override
    {
        owners.push_back(owner);
        texts << text;
        styles.push_back(style);
        return answer != 0 ? answer : CConsoleMessageService::DefaultButton(style);
    }
    std::vector<QObject*> owners;
    QStringList texts;
    std::vector<unsigned> styles;
    // Not used up by a box: it answers each following one until a test sets it again.
    int answer = 0;
};

// Asks the questions with m_statusWindow as owner instead of the frame. The frame is still needed,
// because it is the object that receives m_help, whose topics the help test reads.
class OperationPromptDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKVDialog::ForgetRememberedGeometry();
        CMainFrameSetup setup;
        setup.services = {nullptr, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_statusWindow.show();
    }

    // Asks the question while step drives the dialog that opens; checks the dialog's kind and owner.
    CPromptAnswer AskDriving(
        const CPromptQuestion& question, int templateId, const std::function<void(CPromptDialog&)>& step)
    {
        // Proves that the step ran. If Ask returned without opening a dialog, none of the checks
        // inside the handler would execute and the test could pass on an empty answer.
        bool opened = false;
        // The handler has to be registered before Ask, since Ask comes back with the answer only
        // once the dialog is done. For the same reason step must end the question itself, with a
        // button, a key or close().
        OnDialog<CPromptDialog>([&](CPromptDialog& dialog) {
            opened = true;
            EXPECT_EQ(dialog.TemplateId(), templateId);
            EXPECT_EQ(dialog.parentWidget(), &m_statusWindow) << "owned by the Command Status window";
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vortelian Brimvault Keystead"));
            EXPECT_EQ(Control<QLabel>(dialog, 1150)->text(), question.text);
            EXPECT_FALSE(Control<QLabel>(dialog, 1281)->pixmap().isNull());
            step(dialog);
        });
        const CPromptAnswer answer = m_prompts.Ask(question, &m_statusWindow);
        EXPECT_TRUE(opened);
        return answer;
    }

    // Declared before m_hive, whose initialiser takes this folder's path; members are constructed
    // in the order of declaration.
    QTemporaryDir m_folder;
    CRegistryStore m_hive {m_folder.path(), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    RecordingHelp m_help;
    // Comes after the hive, the secret store and the fakes it holds pointers to, so it is
    // destroyed before them.
    std::unique_ptr<CMainFrame> m_frame;
    QWidget m_statusWindow;
    COperationPromptDialogs m_prompts;
};

TEST_F(OperationPromptDialogsTest, EveryAnswerReachesTheOperation)
{
    const auto click = [](int id) { return [id](CPromptDialog& d) { Click(d, id); }; };
    // The control is set before the button is clicked, because the click closes the dialog and the
    // answer is taken from the state it leaves.
    const auto checkThenClick = [](int check, int id) {
        return [check, id](CPromptDialog& d) {
            Check(d, check);
            Click(d, id);
        };
    };
    const auto escape = [](CPromptDialog& d) { PressKey(d, Qt::Key_Escape); };
    const auto close = [](CPromptDialog& d) { d.close(); };
    // Whatever was chosen before, a closed question is cancelled.
    const auto chooseThenEscape = [](CPromptDialog& d) {
        Check(d, 1139);
        Check(d, 1292);
        PressKey(d, Qt::Key_Escape);
    };
    // The expected pair is the answer and then applyToAll. Answer 0 is cancelled, 2 is the choice
    // that goes ahead (Yes, Replace, Undo), 3 is the one that declines (No, Leave, Do not undo)
    // and 4 is Merge. {4, 1} therefore reads as merge this file and those that follow.
    struct Case
    {
        const char* name;
        CPromptQuestion question;
        int templateId;
        std::function<void(CPromptDialog&)> step;
        CPromptAnswer expected;
    };
    const CPromptQuestion unchanged = Question(CPromptKind::CheckInUnchangedFile);
    const CPromptQuestion purge = Question(CPromptKind::PurgeDeletedItem, 0, 1);
    const CPromptQuestion location = Question(CPromptKind::CheckOutLocation, 0, 3);
    // For ReplaceLocalFile, mergePossible picks the dialog: 1 opens template 435, which answers by
    // push buttons, and 0 opens template 162, which answers by radio buttons and OK.
    const CPromptQuestion merge = Question(CPromptKind::ReplaceLocalFile, 1);
    const CPromptQuestion replace = Question(CPromptKind::ReplaceLocalFile, 0);
    const CPromptQuestion undo = Question(CPromptKind::UndoCheckOutChangedFile);
    // Control ids are reused with different meanings, so read them together with the template.
    // Radio 1137 is Leave in template 162, where it gives 3, but Undo in template 434, where it
    // gives 2. The apply-to-all box is 1139 in those two and 1458 in template 435, while template
    // 164 has separate buttons for it: 1144 gives {2, 0} and 1145 gives {2, 1}.
    const Case cases[] = {
        {"unchanged: Yes", unchanged, 164, click(1144), {2, 0}},
        {"unchanged: Yes All", unchanged, 164, click(1145), {2, 1}},
        {"unchanged: No", unchanged, 164, click(1146), {3, 0}},
        {"unchanged: No All", unchanged, 164, click(1147), {3, 1}},
        {"unchanged: Cancel", unchanged, 164, click(1135), {0, 0}},
        {"unchanged: Escape", unchanged, 164, escape, {0, 0}},
        {"purge: Yes All", purge, 164, click(1145), {2, 1}},
        {"purge: close box", purge, 164, close, {0, 0}},
        {"location: No All", location, 514, click(1147), {3, 1}},
        {"location: Cancel", location, 514, click(1135), {0, 0}},
        {"merge: Replace", merge, 435, click(1459), {2, 0}},
        {"merge: Merge for all", merge, 435, checkThenClick(1458, 1460), {4, 1}},
        {"merge: Leave", merge, 435, click(1141), {3, 0}},
        {"merge: Cancel with the box ticked", merge, 435, checkThenClick(1458, 1135), {0, 0}},
        {"merge: close box", merge, 435, close, {0, 0}},
        {"replace: OK keeps the file", replace, 162, click(1134), {3, 0}},
        {"replace: Replace for all", replace, 162,
            [](CPromptDialog& d) {
                // Three controls are needed here: Replace, then the apply-to-all box, then OK. The
                // radio gives the 2 and the box gives the 1.
                Check(d, 1292);
                Check(d, 1139);
                Click(d, 1134);
            },
            {2, 1}},
        {"replace: Leave chosen again", replace, 162, checkThenClick(1137, 1134), {3, 0}},
        {"replace: chosen, then Escape", replace, 162, chooseThenEscape, {0, 0}},
        {"undo: OK keeps the changes", undo, 434, click(1134), {3, 0}},
        {"undo: Undo chosen", undo, 434, checkThenClick(1137, 1134), {2, 0}},
        {"undo: Do not undo for all", undo, 434,
            [](CPromptDialog& d) {
                // The keeping choice is already what a bare OK returns; selecting it again along
                // with the box shows that apply-to-all goes with a refusal as well, giving {3, 1}.
                Check(d, 1138);
                Check(d, 1139);
                Click(d, 1134);
            },
            {3, 1}},
        {"undo: Cancel", undo, 434, click(1135), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPromptAnswer answer = AskDriving(c.question, c.templateId, c.step);
        EXPECT_EQ(answer.answer, c.expected.answer);
        // After a cancel there is no answer to apply to further files, so applyToAll is left
        // unchecked. In "merge: Cancel with the box ticked" the box is set, yet the comparison
        // stops at answer 0.
        if (c.expected.answer != 0) {
            EXPECT_EQ(answer.applyToAll, c.expected.applyToAll);
        }
    }
}

TEST_F(OperationPromptDialogsTest, EnterAnswersTheRadioQuestionsWithTheChosenButtonAndEscapeCancels)
{
    struct Case
    {
        const char* name;
        CPromptQuestion question;
        int templateId;
        int otherRadio; // the choice that replaces or discards
    };
    const Case cases[] = {
        {"replace", Question(CPromptKind::ReplaceLocalFile, 0), 162, 1292},
        {"undo", Question(CPromptKind::UndoCheckOutChangedFile), 434, 1137},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is touched before the key, so this answer shows what the dialog has preselected.
        // Return reaches the dialog from whichever control has the focus, and the dialog presses
        // its default button, OK.
        const CPromptAnswer first = AskDriving(c.question, c.templateId, [](CPromptDialog& d) {
            EXPECT_TRUE(Control<QPushButton>(d, 1134)->isDefault());
            PressKey(d, Qt::Key_Return);
        });
        // Uses Key_Enter, the keypad key, where the first round used Key_Return; Qt reports them
        // as different keys and both have to press OK. The changed radio turns the 3 into a 2 and
        // the ticked box turns applyToAll into 1.
        const CPromptAnswer second = AskDriving(c.question, c.templateId, [&](CPromptDialog& d) {
            Check(d, c.otherRadio);
            Check(d, 1139);
            PressKey(d, Qt::Key_Enter);
        });
        // The replacing or discarding radio is already chosen when Escape comes, so an answer of 0
        // shows that the choice is dropped with the dialog.
        const CPromptAnswer escaped = AskDriving(c.question, c.templateId, [&](CPromptDialog& d) {
            Check(d, c.otherRadio);
            PressKey(d, Qt::Key_Escape);
        });
        EXPECT_EQ(first.answer, 3) << "the choice that keeps the user's data is preselected";
        EXPECT_EQ(first.applyToAll, 0);
        EXPECT_EQ(second.answer, 2);
        EXPECT_EQ(second.applyToAll, 1);
        EXPECT_EQ(escaped.answer, 0);
    }
}

TEST_F(OperationPromptDialogsTest, EnterAnswersOnlyTheCheckOutQuestionAndThenYes)
{
    struct Case
    {
        const char* name;
        CPromptQuestion question;
        int templateId;
    };
    const Case unanswered[] = {
        {"unchanged", Question(CPromptKind::CheckInUnchangedFile), 164},
        {"purge", Question(CPromptKind::PurgeDeletedItem, 0, 1), 164},
        {"merge", Question(CPromptKind::ReplaceLocalFile, 1), 435},
    };
    for (const Case& c : unanswered) {
        SCOPED_TRACE(c.name);
        // Filled inside the step and checked after Ask returns. Without it, a dialog closed by
        // Enter with answer 0 would look the same as one that ignored Enter and was then
        // cancelled.
        bool openAfterEnter = false;
        const CPromptAnswer answer = AskDriving(c.question, c.templateId, [&](CPromptDialog& d) {
            // Both properties matter. In a QDialog an autoDefault button becomes the default while
            // it has the focus, so clearing the default flag alone would still let Enter press
            // whichever button the user tabbed to.
            for (QPushButton* button : d.findChildren<QPushButton*>()) {
                EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
                EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
            }
            // Enter wherever the focus stands, and on each button in turn.
            PressKey(d, Qt::Key_Return);
            // Sends the key straight to each button, which covers the focus positions that the
            // single press above cannot reach.
            for (QPushButton* button : d.findChildren<QPushButton*>()) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
                QApplication::sendEvent(button, &press);
            }
            // Has to be read before the Cancel click below, which closes the dialog in any case.
            openAfterEnter = d.isVisible();
            Click(d, 1135);
        });
        EXPECT_TRUE(openAfterEnter);
        EXPECT_EQ(answer.answer, 0);
    }

    // The contrast to the loop above: the same key does answer here, with Yes for this one file (2
    // and 0).
    const CPromptAnswer answer = AskDriving(Question(CPromptKind::CheckOutLocation, 0, 1), 514,
        [](CPromptDialog& d) { PressKey(d, Qt::Key_Return); });
    EXPECT_EQ(answer.answer, 2);
    EXPECT_EQ(answer.applyToAll, 0);
}

TEST_F(OperationPromptDialogsTest, HelpAsksForTheTemplatesPage)
{
    struct Case
    {
        const char* name;
        CPromptQuestion question;
        int templateId;
        // Passed to HelpContextForDialog with the template id to form the expected topic. Template
        // 164 serves two questions, so the id alone is not enough: the unchanged file expects page
        // 1 and the purge page 2. The merge, replace and undo dialogs expect page 0.
        int page;
    };
    const Case cases[] = {
        {"unchanged file", Question(CPromptKind::CheckInUnchangedFile), 164, 1},
        {"purge", Question(CPromptKind::PurgeDeletedItem, 0, 1), 164, 2},
        {"check-out location, mode 3", Question(CPromptKind::CheckOutLocation, 0, 3), 514, 3},
        {"merge", Question(CPromptKind::ReplaceLocalFile, 1), 435, 0},
        {"replace", Question(CPromptKind::ReplaceLocalFile, 0), 162, 0},
        {"undo", Question(CPromptKind::UndoCheckOutChangedFile), 434, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, because the comparison below expects exactly one topic; a topic
        // left from the previous case, or a second request from one click, would fail it.
        m_help.topics.clear();
        AskDriving(c.question, c.templateId, [](CPromptDialog& d) {
            Click(d, 1048);
            EXPECT_TRUE(d.isVisible()) << "help leaves the question open";
            Click(d, 1135);
        });
        EXPECT_EQ(
            m_help.topics, std::vector<int> {CGlobalFunctions::HelpContextForDialog(c.templateId, c.page)});
    }
}

TEST_F(OperationPromptDialogsTest, ALongMessageShowsWholeAsTheTooltip)
{
    CPromptQuestion question = Question(CPromptKind::ReplaceLocalFile, 0);
    // The folder name with its slash is 22 characters, so 30 repeats give a 660 character path
    // with no space to break at. AskDriving still requires label 1150 to return the full text.
    question.text = QStringLiteral("Your working folder contains a writable and modified copy of /")
        + QStringLiteral("very-long-folder-name/").repeated(30) + QStringLiteral("a.txt.");
    AskDriving(question, 162, [&](CPromptDialog& d) {
        const QString tip = Control<QLabel>(d, 1150)->toolTip();
        // Uses contains, so that the tooltip may wrap the message in markup, and the escaped form,
        // because markup characters in a message would have to be escaped there. This message has
        // none, so here both forms are equal.
        EXPECT_TRUE(tip.contains(question.text.toHtmlEscaped())) << tip.toStdString();
        EXPECT_EQ(Control<QRadioButton>(d, 1292)->text(),
            QStringLiteral("&Replace your local file with this version from Vortelian Brimvault Keystead?"));
        // The untouched state of the dialog: Leave is chosen and apply-to-all is off, which is why
        // a bare OK gives {3, 0}.
        EXPECT_TRUE(Control<QRadioButton>(d, 1137)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(d, 1139)->isChecked());
        Click(d, 1135);
    });
}

TEST_F(OperationPromptDialogsTest, ConnectionLocalDeleteAndMergeQuestionsDefaultToNo)
{
    StyledMessages messages;
    // Registers a local object as the message service. It has to be taken out again before the
    // test ends, or later boxes would go to a destroyed object.
    SetMessageService(&messages);
    CPromptQuestion transport;
    transport.kind = CPromptKind::AcceptTransportWithoutSsl;
    transport.text = QStringLiteral("The server h:1 used SSL before ...");
    CPromptQuestion trust;
    trust.kind = CPromptKind::TrustCertificateAuthority;
    // This question carries no text, unlike the other three. The box has to compose its message
    // from the fields, so the test looks for the fingerprint in it and not for an exact match.
    trust.host = QStringLiteral("h");
    trust.port = 1;
    trust.fingerprint = QStringLiteral("AB:CD");
    CPromptQuestion remove;
    remove.kind = CPromptKind::DeleteLocalFile;
    remove.text = QStringLiteral("Delete local file /w/a.txt?");
    CPromptQuestion merged;
    merged.kind = CPromptKind::MergeCompleted;
    merged.text = QStringLiteral("The merge program left /w/a.txt as it was.\nWas the merge completed?");

    for (const CPromptQuestion& question : {transport, trust, remove, merged}) {
        SCOPED_TRACE(static_cast<int>(question.kind));
        // Only styles starts afresh for each question; texts keeps growing. Each question is asked
        // twice, so the first box of question n is texts[2 * n]: transport at 0, trust at 2,
        // remove at 4 and merged at 6.
        messages.styles.clear();
        // Drops the Yes scripted at the end of the previous round, so the next box is answered by
        // its own default button, the second one.
        messages.answer = 0;
        EXPECT_EQ(m_prompts.Ask(question, &m_statusWindow).answer, 3) << "Enter answers No";
        ASSERT_EQ(messages.styles.size(), 1u);
        EXPECT_EQ(messages.styles[0] & MessageBoxStyle::DefaultButtonMask, MessageBoxStyle::DefaultButton2);
        EXPECT_EQ(messages.owners.back(), &m_statusWindow);
        messages.answer = MessageBoxResult::Yes;
        EXPECT_EQ(m_prompts.Ask(question, &m_statusWindow).answer, 2);
    }
    EXPECT_EQ(messages.texts[0], transport.text);
    EXPECT_TRUE(messages.texts[2].contains(QStringLiteral("AB:CD")));
    EXPECT_EQ(messages.texts[4], remove.text);
    EXPECT_EQ(messages.texts[6], merged.text);
    // The list was last cleared for the merge question, so this is the style of that question's
    // first box; 0xF0 keeps the icon bits.
    EXPECT_EQ(messages.styles[0] & 0xF0u, MessageBoxStyle::IconQuestion);
    SetMessageService(nullptr);
}

// Every question of an operation that deletes, replaces or discards, through the program's own message
// box or the real prompt: Enter (and Escape after it, where Enter answers nothing) and Escape alone each
// leave the user's data as it is: No, Leave, Do not undo, or cancelled.
TEST_F(OperationPromptDialogsTest, EnterAndEscapeGiveTheSafeAnswerToEveryDestroyingQuestion)
{
    // Lets the questions that use a message box open a real one, so that the keys are handled by
    // the box itself and not by a script.
    RealMessageBoxes boxes(nullptr);
    CPromptQuestion remove;
    remove.kind = CPromptKind::DeleteLocalFile;
    remove.text = QStringLiteral("Delete local file /w/a.txt?");
    struct Case
    {
        const char* name;
        CPromptQuestion question;
        int afterEnter;
        int afterEscape;
    };
    // Escape differs by the kind of window. The message box for deleting a file has no Cancel and
    // reports No, which is 3, while the prompt dialogs report a cancelled question, which is 0.
    // Enter gives 3 where the keeping choice is preselected and 0 where no button takes it.
    const Case cases[] = {
        {"delete the local copy", remove, 3, 3},
        {"purge a deleted item", Question(CPromptKind::PurgeDeletedItem, 0, 1), 0, 0},
        {"replace a writable file", Question(CPromptKind::ReplaceLocalFile, 0), 3, 0},
        {"replace or merge a writable file", Question(CPromptKind::ReplaceLocalFile, 1), 0, 0},
        {"undo the check out of a changed file", Question(CPromptKind::UndoCheckOutChangedFile), 3, 0},
    };
    for (const Case& c : cases) {
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            SCOPED_TRACE(std::string(c.name) + ", " + KeyName(key));
            // Queued before Ask, which does not return while the question is open. The second key
            // is for the dialogs that ignore Enter: on the purge question Return changes nothing
            // and the Escape after it cancels, giving 0. Without it that question would stay open.
            PressIntoNext({key, Qt::Key_Escape});
            EXPECT_EQ(m_prompts.Ask(c.question, &m_statusWindow).answer,
                key == Qt::Key_Return ? c.afterEnter : c.afterEscape);
        }
    }
    // The delete question alone goes through a message box, once for each key, so two texts are
    // expected; the other four open dialogs and add nothing.
    EXPECT_EQ(boxes.texts, QStringList(2, remove.text));
}

// "Was the merge completed?" through the program's own message box: Enter answers No where the question
// says the result leaves lines of a side out, and Yes only where it says the result holds every line of
// both; Escape answers No to both.
TEST_F(OperationPromptDialogsTest, EnterTakesAMergeResultOnlyWhereTheQuestionSaysNothingIsMissing)
{
    RealMessageBoxes boxes(nullptr);
    CPromptQuestion missing;
    missing.kind = CPromptKind::MergeCompleted;
    missing.text = QStringLiteral("The merge result holds every line of the server's version 3.\n"
                                  "The merge result leaves out 1 line of your copy: \"ONE\".\n"
                                  "Was the merge completed?");
    // A copy, so the two questions differ in nothing but the text and yesByDefault.
    CPromptQuestion whole = missing;
    whole.text = QStringLiteral("The merge result holds every line of the server's version 3.\n"
                                "The merge result holds every line of your copy.\nWas the merge completed?");
    whole.yesByDefault = true;
    struct Case
    {
        const char* name;
        CPromptQuestion question;
        int afterEnter;
    };
    const Case cases[] = {{"a side missing", missing, 3}, {"nothing missing", whole, 2}};
    for (const Case& c : cases) {
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            SCOPED_TRACE(std::string(c.name) + ", " + KeyName(key));
            // One key is enough here, since a message box answers to Enter as well as to Escape;
            // no question is left open after it.
            PressIntoNext({key});
            EXPECT_EQ(
                m_prompts.Ask(c.question, &m_statusWindow).answer, key == Qt::Key_Return ? c.afterEnter : 3);
        }
    }
    // The keys are the inner loop, so each text appears twice in a row.
    EXPECT_EQ(boxes.texts, (QStringList {missing.text, missing.text, whole.text, whole.text}));
}

// A missing merge program is a notice over the Command Status window with OK alone.
TEST_F(OperationPromptDialogsTest, AMissingProgramIsANoticeOverTheStatusWindow)
{
    StyledMessages messages;
    SetMessageService(&messages);
    CPromptQuestion notice;
    notice.kind = CPromptKind::MissingProgram;
    notice.text = QStringLiteral("No merge program was found. Install meld ...");
    // The box is answered with its default button, OK, and still the result is 0, because a notice
    // carries no decision for the operation to act on.
    EXPECT_EQ(m_prompts.Ask(notice, &m_statusWindow).answer, 0);
    // Requires exactly one box. It is an ASSERT because the lines below index styles and owners,
    // which would be empty if no box had been shown.
    ASSERT_EQ(messages.texts, QStringList {notice.text});
    EXPECT_EQ(messages.styles[0] & MessageBoxStyle::ButtonMask, MessageBoxStyle::Ok);
    EXPECT_EQ(messages.styles[0] & MessageBoxStyle::IconMask, MessageBoxStyle::IconWarning);
    EXPECT_EQ(messages.owners[0], &m_statusWindow);
    SetMessageService(nullptr);
}

} // namespace
