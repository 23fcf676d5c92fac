#pragma once
// Environment variables set by a test for as long as it needs them, the same call on both
// systems: setenv and unsetenv on POSIX; _wputenv_s on Windows, which changes what getenv and
// _wgetenv read as well as the process's own block. Names and values are UTF-8.

#include <optional>
#include <string>

namespace upm::testing {

// The variable's value; nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable, or removes it for nothing.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// Sets (or removes) the variable for the object's lifetime, then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), previous_(environment_variable(name_)) {
        set_environment_variable(name_, value);
    }
    ~ScopedVariable() { set_environment_variable(name_, previous_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace upm::testing
