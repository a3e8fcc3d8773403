#pragma once

#include <stdexcept>
#include <string>

namespace corvane::core {

// A project file that cannot be compiled: the message says which value and why.
class CompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace corvane::core
