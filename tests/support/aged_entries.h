#pragma once

#include <QString>

#include <chrono>

// Makes files, folders and links look made some time ago to the code under test while an instance
// lives: the process's fstatat (the call by which the sweeps of leftovers and temp entries judge an
// entry's age) reports their change time that much earlier. No program can set a change time, so
// tests age entries this way. An entry is known by its inode and by the change time it had when it
// was aged: changing it afterwards, or a new entry on a reused inode, makes it young again. The
// calls are interposed by this test library's own definition, which passes every call on to the C
// library. One instance at a time.
class AgedEntries
{
public:
    AgedEntries();
    ~AgedEntries();
    AgedEntries(const AgedEntries&) = delete;
    AgedEntries& operator=(const AgedEntries&) = delete;

    // The entry at path itself (a link, not what it points to) reads as made age ago; false when
    // there is no such entry.
    bool Age(const QString& path, std::chrono::seconds age);
    bool AgeHours(const QString& path, int hours) { return Age(path, std::chrono::hours(hours)); }
};
