#include "CaughtError.h"

#include <new>
#include <stdexcept>

namespace runtime {

RuntimeError CaughtError() {
    try {
        throw;
    } catch (const RuntimeError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return RuntimeError::FromHResult(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold: to a client that is memory exhaustion as well.
        return RuntimeError::FromHResult(E_OUTOFMEMORY);
    } catch (...) {
        return RuntimeError::FromHResult(E_UNEXPECTED);
    }
}

}  // namespace runtime
