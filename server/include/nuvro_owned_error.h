// server/include/nuvro_owned_error.h
//
// For code that catches the errors of the object API (nuvro.h): an
// operation throws a pointer to a new CNuvroIError, which the catcher must
// delete. A handler hands it to an OwnedError as its first statement, so
// that it is deleted however the handler ends, a throw from inside it
// included:
//
//   } catch (nuvro::CNuvroIError* thrown) {
//     const nuvro::OwnedError e(thrown);
//     report(e->getCode(), e->getMessage());
//   }
//
// A handler that passes the error on to its own caller throws it on with
// rethrowOwned, as the API threw it. Header only: no part of the libraries'
// binary interface. Thread rules are those of the error itself.
#pragma once

#include <memory>

#include "server/include/nuvro.h"

namespace NUVRO_NAMESPACE {

// A caught error of the API; deleted with the owner.
using OwnedError = std::unique_ptr<CNuvroIError>;

// Throws the error on as the API throws it: the pointer, which the next
// catcher owns.
[[noreturn]] inline void rethrowOwned(OwnedError error) { throw error.release(); }

}  // namespace NUVRO_NAMESPACE
