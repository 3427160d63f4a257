// Appending to the Output pane: 100,000 lines at the line limits 500 and 500,000. The cost per line of
// the last 10,000 lines is compared with that of the first 10,000 (the peer is the pane itself while
// it is still short): a line must cost the same however many lines the pane holds or has dropped.
// Beside it, the cost of one read of the options is compared with the cost of a line, and the number
// of reads is counted: the pane reads the line limit once, not once per line.
// Then the status lines of a get as the output pump delivers them, to the Output pane (limit 500) and
// the Command Status window, both shown: passes of 1,500 lines (a get of 100,000 files posts about that
// many in one pass), each one batch for the pane and its newest line for the window, against the same
// lines handed to both one at a time. A windowless get costs about 200 us per file; for the window to
// add at most 5%, a line may cost the user-interface thread 10 us, a tenth of the one-at-a-time cost.

#include "bench_support.h"

#include "connection/cancelable.h"
#include "dialogs/progress/command_status_dialog.h"
#include "mainwindow/output_pane.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "workspace/client_options.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kWindow = 10000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Seconds per line of the first and the last kWindow lines.
std::pair<double, double> AppendLines(int limit, int& optionReads)
{
    CKVRichEditView view;
    view.resize(900, 300);
    view.show();
    view.SetLineLimitReader([&] {
        ++optionReads;
        return limit;
    });
    std::vector<double> lineSeconds;
    lineSeconds.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const QString line
            = QStringLiteral("Getting $/Website/Images/picture_%1.png version %2").arg(i).arg(i % 17);
        const Clock::time_point start = Clock::now();
        view.WriteOutput(line, i % 50 == 0 ? 0 : 1);
        if (i % 100 == 99)
            QApplication::processEvents();
        lineSeconds.push_back(Seconds(Clock::now() - start));
    }
    double first = 0;
    double last = 0;
    for (int i = 0; i < kWindow; ++i) {
        first += lineSeconds[i];
        last += lineSeconds[kLines - kWindow + i];
    }
    return {first / kWindow, last / kWindow};
}

// The options never ask the keyring here: the proxy password is read only on demand.
class CNoKeyring : public CSecretStore
{
public:
    SecretResult StoreSecret(const QString&, const QString&) override
    {
        return {SecretStatus::NoKeyring, {}, {}};
    }
    SecretResult ReadSecret(const QString&) override { return {SecretStatus::NoKeyring, {}, {}}; }
    SecretResult DeleteSecret(const QString&) override { return {SecretStatus::NoKeyring, {}, {}}; }
};

double SecondsPerOptionRead()
{
    QTemporaryDir folder;
    CRegistryStore hive(folder.path(), RegistryHive::CurrentUser);
    CNoKeyring keyring;
    CClientOptions defaults(hive, keyring);
    QString status;
    defaults.Save(status);
    constexpr int reads = 200;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < reads; ++i) {
        CClientOptions options(hive, keyring);
        options.Load(status);
    }
    return Seconds(Clock::now() - start) / reads;
}

constexpr int kPassLines = 1500;
constexpr int kPasses = 14;
constexpr int kPassRounds = 3;

// The lines of one pass, numbered on from first.
CStatusLineArray PassLines(int first)
{
    CStatusLineArray lines;
    lines.reserve(kPassLines);
    for (int i = first; i < first + kPassLines; ++i)
        lines.push_back(
            {QStringLiteral("Getting $/Website/Images/picture_%1.png version %2").arg(i).arg(i % 17),
                i % 997 == 0 ? 0 : 1});
    return lines;
}

// The pump's passes delivered to a shown Output pane and Command Status window, the event loop run
// after each pass as the window's modal loop would: one batch per pass, or every line one at a time.
void DeliverPasses(bool batched)
{
    CKVRichEditView pane;
    pane.resize(900, 300);
    pane.SetLineLimitReader([] { return 500; });
    pane.show();
    CCancelable session;
    CDialogCommandStatus window(session, nullptr);
    window.show();
    QApplication::processEvents();
    for (int pass = 0; pass < kPasses; ++pass) {
        const CStatusLineArray lines = PassLines(pass * kPassLines);
        if (batched) {
            pane.WriteOutputLines(lines);
            window.ShowStatusLine(lines.back().text, lines.back().kind);
        } else {
            for (const CStatusLine& line : lines) {
                pane.WriteOutput(line.text, line.kind);
                window.ShowStatusLine(line.text, line.kind);
            }
        }
        QApplication::processEvents();
    }
    window.CommandDone();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = true;
    double worstLine = 0;
    for (const int limit : {500, 500000}) {
        int optionReads = 0;
        const auto [first, last] = AppendLines(limit, optionReads);
        const double ratio = last / first;
        worstLine = std::max(worstLine, last);
        std::printf(
            "limit %6d: first %d lines %.2f us/line, last %d lines %.2f us/line, ratio %.2f (<= 1.5), "
            "option reads %d\n",
            limit, kWindow, first * 1e6, kWindow, last * 1e6, ratio, optionReads);
        ok = ok && ratio <= 1.5 && optionReads == 1;
        const std::string what = "Output pane, last lines at limit " + std::to_string(limit);
        bench::Summary(what.c_str(), "its first lines", ratio, "<= 1.5");
    }
    const bench::PairedTimes passes = bench::Interleaved(
        kPassRounds, [] { DeliverPasses(true); }, [] { DeliverPasses(false); });
    const double lines = double(kPasses) * kPassLines;
    std::printf("a get's status lines, %d passes of %d lines to the Output pane and the status window: "
                "%.2f us/line in one batch per pass, %.2f us/line one at a time\n",
        kPasses, kPassLines, bench::Median(passes.ours) / lines * 1e6,
        bench::Median(passes.theirs) / lines * 1e6);
    bench::SummaryPaired(
        "a get's status lines, a batch per pass", passes, "the same lines one at a time", "<= 0.1");
    const double optionRead = SecondsPerOptionRead();
    std::printf("one option read %.2f us = %.1f lines; read once per run, not per line\n", optionRead * 1e6,
        optionRead / worstLine);
    return ok ? 0 : 1;
}
