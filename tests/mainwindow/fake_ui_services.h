#pragma once

#include "mainwindow/ui_services.h"

#include <QUrl>

#include <vector>

// Records what the window asked the desktop to open or start; starts nothing.
class RecordingLauncher : public ILauncher
{
public:
    bool OpenUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    bool StartProgram(const QString& program, const QStringList& arguments, QString&) override
    {
        started.push_back(QStringList {program} + arguments);
        return true;
    }
    std::vector<QUrl> opened;
    std::vector<QStringList> started;
};

class FakeKeyboard : public IKeyboardState
{
public:
    bool IsShiftDown() const override { return shiftDown; }
    bool shiftDown = false;
};

// Answers every file dialog with the scripted choice and records the captions, and the form of each
// dialog: "open <filter>", "open files <filter>", "save <filter>", "folder", "program".
class ScriptedFileDialogs : public IFileDialogs
{
public:
    QString GetOpenFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        Note(caption, QStringLiteral("open ") + filter);
        return choice.value(0);
    }
    QStringList GetOpenFileNames(
        QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        Note(caption, QStringLiteral("open files ") + filter);
        return choice;
    }
    QString GetSaveFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        Note(caption, QStringLiteral("save ") + filter);
        return choice.value(0);
    }
    QString GetExistingDirectory(QWidget*, const QString& caption, const QString&) override
    {
        Note(caption, QStringLiteral("folder"));
        return choice.value(0);
    }
    QString GetProgramFileName(QWidget*, const QString& caption, const QString&) override
    {
        Note(caption, QStringLiteral("program"));
        return choice.value(0);
    }
    QString GetSaveFileNameWithSuffix(QWidget*, const QString& caption, const QString& folder,
        const QString& filter, const QString& defaultSuffix) override
    {
        captions << caption;
        saveForms << folder + QStringLiteral(" | ") + filter + QStringLiteral(" | ") + defaultSuffix;
        return choice.value(0);
    }
    QStringList choice;
    QStringList captions;
    // The proposed name, filter and default suffix of each save dialog that puts on a suffix.
    QStringList saveForms;
    QStringList forms;

private:
    void Note(const QString& caption, const QString& form)
    {
        captions << caption;
        forms << form;
    }
};
