#pragma once

#include <cstdint>

// Result codes the test server answers with. A real server has its own codes; the client passes
// any of them on unchanged, so these only need to be distinct and non-zero.
namespace testserver::results {

inline constexpr int32_t Completed = 0;
inline constexpr int32_t UnknownCommand = 100;
inline constexpr int32_t MalformedRequest = 101;
inline constexpr int32_t NotLoggedIn = 102;
inline constexpr int32_t BadLogin = 103;
inline constexpr int32_t NoRepositorySelected = 104;
inline constexpr int32_t NoSuchRepository = 105;
inline constexpr int32_t ItemNotFound = 106;
inline constexpr int32_t VersionNotFound = 107;
inline constexpr int32_t WrongLoginKind = 108;
inline constexpr int32_t ServerError = 109;

} // namespace testserver::results
