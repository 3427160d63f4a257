// One QApplication for every widget test of a test program, made before the first test and destroyed
// after the last, while Qt's own globals still exist. Compiled into each program that tests widgets.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WidgetsApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr)
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[15] = "keystead-tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// The dialog drivers a test started and whose dialog never opened end with it.
class DialogDriversEndWithTheirTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            qDeleteAll(
                app->findChildren<QTimer*>(QStringLiteral("dialog-driver"), Qt::FindDirectChildrenOnly));
    }
};

[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new WidgetsApplication);

[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DialogDriversEndWithTheirTest);
    return true;
}();

} // namespace
