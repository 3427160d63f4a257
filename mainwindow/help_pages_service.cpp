/*
 * Passes each help request to a single CHelpWindow, made on first use, and lets HelpPages choose
 * the address of the page.
 */
#include "mainwindow/help_pages_service.h"

#include "mainwindow/help_pages.h"
#include "mainwindow/help_window.h"

CHelpPagesService::CHelpPagesService() = default;

// Defined where CHelpWindow is complete, because the unique_ptr needs the full type to delete it.
CHelpPagesService::~CHelpPagesService() = default;

CHelpWindow& CHelpPagesService::TheWindow()
{
    if (!m_window)
        m_window = std::make_unique<CHelpWindow>();
    return *m_window;
}

void CHelpPagesService::ShowHelpTopic(int contextId)
{
    TheWindow().ShowPage(HelpPages::TopicUrl(contextId));
}

void CHelpPagesService::ShowContents()
{
    TheWindow().ShowPage(HelpPages::ContentsUrl());
}

void CHelpPagesService::ShowIndex()
{
    TheWindow().ShowIndexTab();
}

void CHelpPagesService::ShowSearch()
{
    TheWindow().ShowSearchTab();
}
