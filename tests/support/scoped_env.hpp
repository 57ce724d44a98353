// Sets environment variables for one scope and puts back what was there before.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace orvane::testing {

// Saves a variable when it is first set here and restores it in the destructor.
class ScopedEnv {
public:
    ScopedEnv() = default;
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) { set(name, value); }
    // A copy would restore the same variables a second time, undoing changes made in between.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* name, const char* value) {
        // Only the first set saves: with 1 outside, setting 2 and then 3 still restores 1.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied, since a later setenv may invalidate getenv's pointer.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    void set(const char* name, const std::string& value) { set(name, value.c_str()); }
    void set(const char* name, const std::optional<std::string>& value) { set(name, value ? value->c_str() : nullptr); }

    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            // No saved value means the variable was unset, which differs from empty.
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace orvane::testing
