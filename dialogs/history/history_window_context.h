#pragma once

class IFileDialogs;
class IHistoryRequests;
class IHistoryWorkers;

// What a history window reaches the rest of the program through; every pointer must outlive the
// windows given it.
struct CHistoryWindowContext
{
    IHistoryRequests* requests = nullptr;
    IHistoryWorkers* workers = nullptr;
    IFileDialogs* fileDialogs = nullptr;
};
