#pragma once

// Pieces the file-moving requests share: the login value they carry, the bodies that the transfer
// connections brought, and the check-out rules.
#include "tests/server/handler_support.h"

#include <optional>

namespace testserver {

// The repository check, then: the login value a request carries must be this connection's.
bool RequireOwnLogin(RequestContext& ctx, Reply& reply, int32_t loginNumber);

// The body that command 80 brought for a row, once its size and MD5 agree with what the request
// says; otherwise null and the refusal text. The body stays staged until DropReceived.
const QByteArray* ReceivedBody(Repository& repo, int32_t loginNumber, int32_t rowIndex, uint64_t size,
    const QByteArray& digest, const QString& path, QString& refusal);
void DropReceived(Repository& repo, int32_t loginNumber);

// Checks a file out to the user; returns 0, or a result code with the refusal text.
int32_t CheckOutFile(Repository& repo, const RepoItem* item, const QString& path, const QString& user,
    const CheckOutRecord& record, QString& message);
// Takes back a check-out of the file by the user (a check out whose body did not arrive).
void UndoCheckOutOf(Repository& repo, uint64_t itemId, const QString& user);

// The closing message of a check-out exchange: one bool per row of the request, true when the row's
// check out is complete with its body. Check outs of the rows marked false are taken back.
void SettleCheckOuts(RequestContext& ctx, Reply& reply);

// The text the replies give for a refused request of an unknown row.
QString NotAFileText(const QString& path);

} // namespace testserver
