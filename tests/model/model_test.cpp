// The seeded model: several users on random roads with refused requests, dropped connections,
// cancels, failed writes and kills, checked after every step (see model_world.h).
//
//   KEYSTEAD_MODEL_SEEDS   seeds to run: "7", "1-200", "3,9,12-15" (default: the fixed CI set); a
//                          seed may carry its own step count: "168@120"
//   KEYSTEAD_MODEL_PART    "k/n": only the k-th of every n seeds (CTest runs the fixed set in parts)
//   KEYSTEAD_MODEL_STEPS   steps per seed (default 40)
//   KEYSTEAD_MODEL_KEEP    the indexes of the steps to do, as a shrunk failure prints them
//   KEYSTEAD_MODEL_SHRINK  seconds a failing seed may spend shrinking its steps (default 60; 0: none)
//   KEYSTEAD_MODEL_VERBOSE print every step of every seed
#include "tests/model/model_world.h"
#include "tests/support/core_application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <iostream>
#include <optional>

namespace {

// The fixed set: seeds that found faults (17 and 76: a merge question that hid the server's lines
// the result left out, answered Yes, and the check in that followed; 138: a check in of an
// unshelved copy sent over the newer version without a merge; 1758: an unshelve, files compared by
// time, that wrote the shelved body over an edit made since without asking; 168 at 120 steps: a
// History get of an older version, files compared by time, that made an edited copy read-only for
// its date, which an unshelve then wrote over; 9 and 197: a merge result that left out every change
// of the user's copy, taken without a question while the base was known; 366: one that left out a
// line the user added, taken without a question because it kept the user's other change; 686: a
// Binary file's merge result that was the server's version, taken without a question on a check in,
// which dropped the user's change whole), seeds that find faults mended before the model could see
// them (4470, the server's clock an hour behind: a check in that took the client's time of writing
// for proof that a number a roll back gave out again was the version the copy held; 6: a merge with
// nothing of theirs for a checked-out copy whose file colleagues renamed there and back; 48: a
// check in that took a file an earlier rename left at the new name for the renamed copy; 301: a
// merge whose base is not known that started from a version whose number a roll back gave out
// again), then each set road: 24, an unshelve without the client's record of the body that took the
// listed version for its base; 25, a copy kept by its date that the control file proved the newest
// with the record of bases broken, and a cancelled unshelve; 52 and 112, a merge a kill left
// unsettled (just before and just after the copy was replaced), edited after, its base lost; 36 and
// 43, a shelve after a lost answer; 41 and 43, a roll back then a check in; 46, a History get of an
// older version, checked out keeping it. Then a spread of others (7 and 10 see the result of a
// merge taken without a question; 7, 8, 11, 12, 17, 36, 37, 44, 51, 52, 53, 64, 71, 77 and 83 a
// merge result that was not the one taken; 44 the client's line merge taking a clean result for one
// already made). Of the roads runs draw apart (each from a generator of its own, which leaves the
// seeds above that found faults or take a set road as they were): a Binary file in 20, 21, 28, 34,
// 38, 39, 49, 54, 58, 59, 60 and 63 (686: a Binary file's merge result that was the server's
// version, taken without a question; 116: a Binary file whose bytes look like text met by newer
// versions, for a user with no merge program); a file whose bodies travel as deltas in 2, 3, 13,
// 16, 32, 39, 49, 56, 59, 61, 63 and 67; kills between two writes of a step in 1, 6, 15, 16, 20,
// 27, 31, 33, 45, 47, 49, 51, 60, 64, 65, 67, 77 and 83; a program started in automatic mode in 3,
// 8, 11, 42, 53 and 64; the project's roads (a project get and check in, Pending Checkins, a chosen
// folder, added and deleted files) in 7, 11, 14, 29, 30, 33, 51, 59, 60, 62, 66, 77, 80 and 154
// (154: a check in from Pending Checkins of a copy kept under the name its file had before a
// rename, merged and taken); users stepping together in 79 and 91, with 2, 4, 13, 14, 56 and a
// dozen more (a check in while a colleague or the user's other client gets the file, checks it out
// or shelves it); a file shared into a second project and worked on through both paths in 1, 4, 8,
// 27, 38, 40, 47, 49, 53, 57, 58, 61, 62, 64, 68 and 77, branched in 27, 38, 49, 58, 61, 62 and 77.
// A row "seed@steps" runs its own number of steps. 182 sees the common version of a merge after a
// roll back, and 281 a recorded base above the newest after a roll back. 24 also found a get
// by time after a roll back that kept a read-only copy of the version rolled back for its date,
// recorded as the version got. 7 also sees the client's own line merge of a file in CR LF judged
// line end by line end; 331 a check in from Pending Checkins that merges into the copy under the
// second project's path after a branch; 563 a check in from Pending Checkins of both files, the
// client merging by itself one that has no final newline. Two check ins of one file at the same
// moment, whose second version was made of a body that lacked the first (the check-in request names
// no base): 40, a client that merged the version that slipped in and checked in again; 28 and 92,
// one whose merge of it the user did not complete or the program failed, which ends the file not
// Completed; 14, two merge programs at once, each question matched to its own client's run. The set
// roads of a copy a get, shelve or unshelve wrote: a get over a copy an undo left in 18, 22, 26,
// 49, 55, 60 and 68 (22: a check in merging from the base the copy had before a History get wrote
// an older version over it), a colleague's check in before a cancelled unshelve in 18, 39, 47, 57,
// 79 and 91, and 84: one user shelving from two clients, the first client's body unshelved on the
// second with a colleague's version in between. The roads of the second set drawn apart: 35, a get
// of two edited copies answered Yes then No without Apply to all; 22 and 37, a killed merge whose
// copy the user edits before the client starts again; 158, a roll back past the copy of a user with
// no merge program, then that user's check in; and 43, a History get of an older version over an
// edited copy, then its check in (the user's revert kept off the server). 1054: a check in of a
// shared file's copy under its second path, its record of the base lost, that took a number given
// out again after a roll back made through the first path (to the user's own check in there) for
// the version its check out wrote. 1527: a copy settled on a merged version after a kill, whose
// check out a lost check in had moved to a number a roll back then gave out again, merged again
// from no common version with a question. 48 at 120 steps: a rename that took a file of the user's
// holding the base's bytes for the checked-out copy, which an earlier rename had left under another
// name (the check in then wrote the newest version over the user's file). 72: an unshelve on the
// user's other client, whose copy was older than the shelved body's version, stopped by Cancel as
// the body came; the user edited that copy there and checked it in. 81: a History get with "Make
// writable" of the version before the user's own over a copy an undo left, edited, checked out
// keeping it and checked in over a colleague's version by a program that opens for every merge.
// 887: a History get killed between the copy's write and its control file's, then a get by time
// that kept the older version for its date on the entry of the newest. 1463: an unshelve killed
// once its body replaced the copy, before the control file and the record of the base were written;
// the check in after it (its answer lost) took the copy for the version the control file still
// named and sent it over that version's lines. 214: a check in whose merge of a version that
// slipped in under it the user declined, then that user's next check in, which merged that version
// in before it sent the copy. 289 and 311 at 120 steps: a roll back to the version a check out
// started from, then a check in of a file at a name a rename gave the item, which the control
// file's entry of the copy left under another name proved the newest (the check in sent it over
// that version as it stood, losing its lines). 328 at 120 steps: a get by time, the server's clock
// an hour behind, that kept a read-only copy for its entry of a version number a roll back had given
// out again to other bytes.
const char* const kCiSeeds
    = "17,76,138,1758,4470,168@120,9,197,366,686,48,301,24,25,52,112,36,41,43,46,116,"
      "182,281,158,1054,1527,"
      "1-8,10-16,18-23,26-35,37-40,42,44,45,47,49-51,53-71,77,79,80,83,91,154,92,84,331,563,48@120,"
      "72,81,887,1463,214,289@120,311@120,328@120";

// A seed to run, with the steps it runs (0: KEYSTEAD_MODEL_STEPS).
struct Row
{
    uint64_t seed = 0;
    int steps = 0;
};

std::vector<Row> ParseRows(const QString& text)
{
    std::vector<Row> rows;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList withSteps = part.split(u'@');
        const int steps = withSteps.size() > 1 ? withSteps[1].trimmed().toInt() : 0;
        const QStringList range = withSteps[0].split(u'-');
        const uint64_t from = range[0].trimmed().toULongLong();
        const uint64_t to = range.size() > 1 ? range[1].trimmed().toULongLong() : from;
        for (uint64_t s = from; s <= to; ++s)
            rows.push_back({s, steps});
    }
    return rows;
}

std::vector<uint64_t> ParseSeeds(const QString& text)
{
    std::vector<uint64_t> seeds;
    for (const Row& row : ParseRows(text))
        seeds.push_back(row.seed);
    return seeds;
}

QString Env(const char* name, const QString& fallback = QString())
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

bool Timed()
{
    return !qgetenv("KEYSTEAD_MODEL_TIMES").isEmpty();
}

struct RunResult
{
    bool failed = false;
    QString failure;
    QStringList log;
};

// Does the chosen steps of the seed in a world of their own.
RunResult RunSteps(uint64_t seed, const std::vector<model::Step>& steps, const std::vector<int>& chosen)
{
    RunResult result;
    model::World world(seed, model::DrawShape(seed));
    if (!world.Ready()) {
        result.failed = true;
        result.failure = QStringLiteral("the world did not start: ") + world.Failure();
        return result;
    }
    for (int index : chosen) {
        const auto started = std::chrono::steady_clock::now();
        const bool ok = world.Do(index, steps[static_cast<size_t>(index)]);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        result.log << QStringLiteral("  %1. %2").arg(index).arg(world.LastReport());
        if (Timed())
            result.log.back() += QStringLiteral("  {%1 ms}").arg(ms.count());
        if (!ok) {
            result.failed = true;
            result.failure = world.Failure();
            return result;
        }
    }
    return result;
}

// Drops steps while the run still fails, halves first, then one at a time, until the time is up.
std::vector<int> Shrink(uint64_t seed, const std::vector<model::Step>& steps, std::vector<int> chosen,
    std::chrono::seconds budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (size_t chunk = std::max<size_t>(1, chosen.size() / 2); chunk >= 1; chunk /= 2) {
        for (size_t start = 0; start < chosen.size() && std::chrono::steady_clock::now() < deadline;) {
            std::vector<int> fewer = chosen;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(start),
                fewer.begin() + static_cast<std::ptrdiff_t>(std::min(chosen.size(), start + chunk)));
            if (!fewer.empty() && RunSteps(seed, steps, fewer).failed)
                chosen = fewer;
            else
                start += chunk;
        }
        if (chunk == 1 || std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return chosen;
}

QString Joined(const std::vector<int>& indexes)
{
    QStringList out;
    for (int i : indexes)
        out << QString::number(i);
    return out.join(u',');
}

TEST(Model, NoLineIsLostAndPlainRoadsStayQuiet)
{
    // One data folder for the whole process: the client looks its folder up once.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // No merge program of the machine's stands in for a user who has none: the client looks for
    // those on the PATH, which holds nothing but the sanitizer's symbolizer here. The model's own
    // program sets the PATH its tools need.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    if (const QString symbolizer = QStandardPaths::findExecutable(QStringLiteral("llvm-symbolizer"));
        !symbolizer.isEmpty())
        QFile::link(symbolizer, bin.filePath(QStringLiteral("llvm-symbolizer")));
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto app = MakeCoreApplicationIfNone();
    std::vector<Row> rows = ParseRows(Env("KEYSTEAD_MODEL_SEEDS", QLatin1StringView(kCiSeeds)));
    if (const QStringList part = Env("KEYSTEAD_MODEL_PART").split(u'/'); part.size() == 2) {
        std::vector<Row> mine;
        for (size_t i = 0; i < rows.size(); ++i)
            if (static_cast<int>(i % part[1].toUInt()) + 1 == part[0].toInt())
                mine.push_back(rows[i]);
        rows = mine;
    }
    const int defaultCount = Env("KEYSTEAD_MODEL_STEPS", QStringLiteral("40")).toInt();
    const QString keep = Env("KEYSTEAD_MODEL_KEEP");
    const auto shrinkBudget
        = std::chrono::seconds(Env("KEYSTEAD_MODEL_SHRINK", QStringLiteral("60")).toInt());
    const bool verbose = !Env("KEYSTEAD_MODEL_VERBOSE").isEmpty();
    for (const Row& row : rows) {
        const uint64_t seed = row.seed;
        const int count = row.steps > 0 ? row.steps : defaultCount;
        const std::vector<model::Step> steps = model::DrawSteps(seed, count, model::DrawShape(seed));
        std::vector<int> chosen;
        if (keep.isEmpty()) {
            for (int i = 0; i < count; ++i)
                chosen.push_back(i);
        } else {
            for (uint64_t i : ParseSeeds(keep))
                if (i < static_cast<uint64_t>(count))
                    chosen.push_back(static_cast<int>(i));
        }
        const RunResult run = RunSteps(seed, steps, chosen);
        if (verbose || run.failed)
            std::cout << "seed " << seed << ":\n" << run.log.join(u'\n').toStdString() << std::endl;
        if (!run.failed)
            continue;
        QString report
            = QStringLiteral("seed %1 failed at its step %2: %3\n  replay: KEYSTEAD_MODEL_SEEDS=%1 "
                             "KEYSTEAD_MODEL_STEPS=%4")
                  .arg(seed)
                  .arg(run.log.size())
                  .arg(run.failure)
                  .arg(count);
        if (!keep.isEmpty())
            report += QStringLiteral(" KEYSTEAD_MODEL_KEEP=") + keep;
        if (keep.isEmpty() && shrinkBudget.count() > 0) {
            std::vector<int> ran(chosen.begin(), chosen.begin() + run.log.size());
            const std::vector<int> shrunk = Shrink(seed, steps, ran, shrinkBudget);
            const RunResult again = RunSteps(seed, steps, shrunk);
            report
                += QStringLiteral("\n  shrunk to %1 steps: KEYSTEAD_MODEL_SEEDS=%2 KEYSTEAD_MODEL_STEPS=%3 "
                                  "KEYSTEAD_MODEL_KEEP=%4\n  which fails with: %5\n%6")
                       .arg(shrunk.size())
                       .arg(seed)
                       .arg(count)
                       .arg(Joined(shrunk), again.failure, again.log.join(u'\n'));
        }
        ADD_FAILURE() << report.toStdString();
    }
}

} // namespace
