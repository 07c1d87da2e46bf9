// xmlrpc/handles.h
//
// Remote handles: the short texts by which a remote client names a result
// object ("sol(3)", "wl(2,0)", "f(-1,17,0)"). The server writes them with
// "%d", and it and the proxy read them back strictly: only the exact form it writes is
// accepted (the kind, "(", decimal numbers without sign, blanks or leading
// zeros other than a leading "-" where a number may be negative, "," between
// them, ")" and nothing after), so that a handle that was cut, padded or
// forged names nothing instead of some other object.
// Thread-safe (pure functions).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace xmlrpc {

// The numbers of a handle of the given kind with exactly N numbers, or
// nothing when the handle has another form or a number does not fit a
// 32-bit int.
template <std::size_t N>
std::optional<std::array<int, N>> parseHandle(std::u16string_view handle, std::u16string_view kind);

extern template std::optional<std::array<int, 1>> parseHandle<1>(std::u16string_view, std::u16string_view);
extern template std::optional<std::array<int, 2>> parseHandle<2>(std::u16string_view, std::u16string_view);
extern template std::optional<std::array<int, 3>> parseHandle<3>(std::u16string_view, std::u16string_view);

// The handle "kind(n1,n2,...)", as parseHandle reads it.
std::u16string formatHandle(std::u16string_view kind, std::initializer_list<int> numbers);

}  // namespace xmlrpc
