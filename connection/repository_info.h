#pragma once

#include <QString>

#include <vector>

// One repository of the login reply. Only the name is interpreted; the other fields are handed on as
// received.
struct CRepositoryInfo
{
    QString name;
    int32_t number = 0;
    QString text1;
    int flags[6] = {0, 0, 0, 0, 1, 1};
    QString text2;
    int flag7 = 1;
    QString text3;
    QString text4;
    QString text5;
};

// One predefined comment of the repository selection reply.
struct CPresetComment
{
    QString title;
    QString comment;
};

using CRepositoryInfoArray = std::vector<CRepositoryInfo>;
using CPresetCommentArray = std::vector<CPresetComment>;
