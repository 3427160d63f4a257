#pragma once

// A Cancel that came with the answer of a request that checks files out and then fetches their
// bodies (a check out, an unshelve): the moments it can be pressed again, and what each file whose
// body it kept from coming then says.
#include <QString>

#include <vector>

namespace unfetchedbody {

// Once the server gave the file's check out back.
inline QString GivenBackText()
{
    return QStringLiteral("Canceled before the file was received: it is not checked out");
}

// Once a Cancel pressed again left the check out with the server.
inline QString KeptText()
{
    return QStringLiteral("Canceled before the file was received: it stays checked out");
}

// The transfer's line of a file given back.
inline QString GivenBackLine(const QString& serverPath)
{
    return QStringLiteral("Receiving ") + serverPath + QStringLiteral(" from server to client : ")
        + GivenBackText();
}

// The operation's line of a file left checked out.
inline QString KeptLine(const QString& serverPath)
{
    return QStringLiteral("Checking out ") + serverPath + QStringLiteral(" ... : ") + KeptText();
}

struct CancelAgain
{
    const char* name;
    QString cancelAgainOn; // the line as which Cancel is pressed again; none for once
    bool checkOutsKept;
};

// Cancel pressed once; again as the first file's line shows (the server has been told); again
// before the server was told.
inline std::vector<CancelAgain> CancelAgainCases(const QString& firstPath)
{
    return {
        {"once", QString(), false},
        {"again as the first file's line shows", GivenBackLine(firstPath), false},
        {"again before the server was told", QStringLiteral("Checking out files on server completed"), true},
    };
}

} // namespace unfetchedbody
