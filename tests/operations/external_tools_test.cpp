#include "operations/external_tools.h"

#include "foundation/global_functions.h"
#include "platform/registry_store.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Base = QStringLiteral("/w/base file");
const QString Theirs = QStringLiteral("/w/theirs");
const QString Yours = QStringLiteral("/w/yours");
const QString Result = QStringLiteral("/w/result");
const QString Left = QStringLiteral("$/proj/a.c Version : 7");
const QString Right = QStringLiteral("/w/a.c");

CCompareSwitches AllSwitches(int mergeMode)
{
    CCompareSwitches s;
    s.ignoreEol = s.ignoreCase = s.ignoreWhitespace = s.ignoreTabstop = s.showIdenticalFiles = true;
    s.mergeMode = mergeMode;
    return s;
}

TEST(ExternalToolsTest, BundledProgramIsRecognisedByTheEndOfTheOptionIgnoringCase)
{
    struct Case
    {
        const char* option;
        bool bundled;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"Seamwright.exe", true},
        {"C:/Tools/SEAMWRIGHT.EXE", true},
        {"/opt/keystead/seamwright", true},
        {"/opt/keystead/SeamWright", true},
        {"wright.exe", false}, // shorter than the name: always a configured tool
        {"/usr/bin/meld", false},
        {"/usr/bin/seamwright-helper", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBundledCompareTool(QString::fromUtf8(c.option)), c.bundled) << c.option;
}

TEST(ExternalToolsTest, BundledMergeArgumentsCarryLabelsModeAndSwitchesBeforeTheFourFiles)
{
    const QStringList files {QStringLiteral("-Merge"), Base, Theirs, Yours, Result};
    const QStringList labels {QStringLiteral("-RightLabel"), Right, QStringLiteral("-LeftLabel"), Left};
    const QStringList allSwitches {QStringLiteral("-ShowIdenticalFiles"), QStringLiteral("-IgnoreTabstop"),
        QStringLiteral("-IgnoreWhiteSpace"), QStringLiteral("-IgnoreCase"), QStringLiteral("-IgnoreEOL")};
    struct Case
    {
        QString option;
        CCompareSwitches switches;
        QStringList expected;
    } cases[] = {
        {QString(), CCompareSwitches {}, labels + files},
        {QStringLiteral("C:/x/SEAMWRIGHT.EXE"), AllSwitches(0),
            labels + QStringList {QStringLiteral("-VisualMerge")} + allSwitches + files},
        {QStringLiteral("/opt/seamwright"), AllSwitches(1),
            labels + QStringList {QStringLiteral("-ManualMerge")} + allSwitches + files},
        {QString(), AllSwitches(2), labels + allSwitches + files},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildMergeToolArguments(c.option, QStringLiteral("%BASE_FILE% ignored"), c.switches, Base,
                      Theirs, Yours, Result, Left, Right),
            c.expected)
            << c.option.toStdString() << " mode " << c.switches.mergeMode;
    }
}

TEST(ExternalToolsTest, BundledDiffArgumentsTakeSwitchesOnlyForFiles)
{
    const QStringList labels {QStringLiteral("-RightLabel"), Right, QStringLiteral("-LeftLabel"), Left};
    const QStringList diff {QStringLiteral("-diff"), Base, Theirs};
    const QStringList switches {QStringLiteral("-ShowIdenticalFiles"), QStringLiteral("-IgnoreTabstop"),
        QStringLiteral("-IgnoreWhiteSpace"), QStringLiteral("-IgnoreCase"), QStringLiteral("-IgnoreEOL")};
    EXPECT_EQ(BuildDiffToolArguments(QString(), QString(), AllSwitches(0), Base, Theirs, Left, Right, false),
        labels + switches + diff);
    EXPECT_EQ(BuildDiffToolArguments(QString(), QString(), AllSwitches(0), Base, Theirs, Left, Right, true),
        labels + diff);
    EXPECT_EQ(
        BuildDiffToolArguments(QString(), QString(), CCompareSwitches {}, Base, Theirs, Left, Right, false),
        labels + diff);
}

// The template is split first; every value then lands inside one argument, unchanged.
TEST(ExternalToolsTest, ConfiguredTemplatesReplacePlaceholdersInsideSingleArguments)
{
    const QString tool = QStringLiteral("/usr/bin/othertool");
    const QString hostile = QStringLiteral("/w/a b'c\"d;$(touch pwned)|&*.txt");
    const QString tricky = QStringLiteral("%SECOND_FILE%"); // a value that reads like a placeholder
    struct Case
    {
        const char* name;
        QString argumentTemplate;
        QString first;
        QString second;
        bool folders;
        QStringList expected;
    } cases[] = {
        {"no placeholders", QStringLiteral("--fixed  \"two words\""), Base, Theirs, false,
            {QStringLiteral("--fixed"), QStringLiteral("two words")}},
        {"placeholder twice", QStringLiteral("%FIRST_FILE% --again=%FIRST_FILE%"), Base, Theirs, false,
            {Base, QStringLiteral("--again=") + Base}},
        {"hostile names", QStringLiteral("\"%FIRST_FILE%\" %SECOND_FILE% -L %FIRST_LABEL%"), hostile, hostile,
            false, {hostile, hostile, QStringLiteral("-L"), Left}},
        {"value is not expanded again", QStringLiteral("%FIRST_FILE% %SECOND_FILE%"), tricky, Theirs, false,
            {tricky, Theirs}},
        {"label in quoted text", QStringLiteral("--title \"Left: %FIRST_LABEL% / %SECOND_LABEL%\""), Base,
            Theirs, false, {QStringLiteral("--title"), QStringLiteral("Left: ") + Left + " / " + Right}},
        {"placeholders are case-sensitive", QStringLiteral("%first_file% %SECOND_FILE%"), Base, Theirs, false,
            {QStringLiteral("%first_file%"), Theirs}},
        {"folders", QStringLiteral("%FIRST_DIR% %SECOND_DIR% %FIRST_FILE%"), Base, Theirs, true,
            {Base, Theirs, QStringLiteral("%FIRST_FILE%")}},
        {"files leave folder placeholders", QStringLiteral("%FIRST_DIR% %SECOND_FILE%"), Base, Theirs, false,
            {QStringLiteral("%FIRST_DIR%"), Theirs}},
        {"empty template", QString(), Base, Theirs, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildDiffToolArguments(
                      tool, c.argumentTemplate, AllSwitches(0), c.first, c.second, Left, Right, c.folders),
            c.expected)
            << c.name;
    }
}

TEST(ExternalToolsTest, ConfiguredMergeTemplateTakesTheSixValuesAndNoSwitches)
{
    const QString hostile = QStringLiteral("/w/it's \"merged\" & `done`");
    EXPECT_EQ(BuildMergeToolArguments(QStringLiteral("/usr/bin/othertool"),
                  QStringLiteral("-o %RESULT_FILE% %BASE_FILE% %YOURS_FILE% %THEIRS_FILE% --L1=%FIRST_LABEL% "
                                 "--L2=%SECOND_LABEL%"),
                  AllSwitches(0), Base, Theirs, Yours, hostile, Left, Right),
        (QStringList {QStringLiteral("-o"), hostile, Base, Yours, Theirs, QStringLiteral("--L1=") + Left,
            QStringLiteral("--L2=") + Right}));
}

TEST(ExternalToolsTest, ProgramIsTheConfiguredToolElseTheBundledOneBesideTheClient)
{
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;
    CClientOptions options(root, secrets);

    QString folder;
    QString name;
    CGlobalFunctions::GetProgramFolder(folder, name);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(GetMergeToolPath(options), folder + QStringLiteral("/seamwright"));

    options.SetCompareTool(QStringLiteral("/usr/bin/meld"));
    EXPECT_EQ(GetMergeToolPath(options), QStringLiteral("/usr/bin/meld"));
}

TEST(ExternalToolsTest, SwitchesComeFromTheOptions)
{
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;
    CClientOptions options(root, secrets);
    QString status;
    options.Load(status);
    const CCompareSwitches defaults = CCompareSwitches::FromOptions(options);
    EXPECT_FALSE(defaults.ignoreEol || defaults.ignoreCase || defaults.ignoreWhitespace
        || defaults.ignoreTabstop || defaults.showIdenticalFiles);
    EXPECT_EQ(defaults.mergeMode, 2);

    options.SetIgnoreCase(1);
    options.SetIgnoreTabstop(1);
    options.SetVisualMergeMode(1);
    const CCompareSwitches set = CCompareSwitches::FromOptions(options);
    EXPECT_TRUE(set.ignoreCase && set.ignoreTabstop);
    EXPECT_FALSE(set.ignoreEol || set.ignoreWhitespace || set.showIdenticalFiles);
    EXPECT_EQ(set.mergeMode, 1);
}

} // namespace
