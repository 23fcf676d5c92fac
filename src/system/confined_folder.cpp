/*
 * Gives the error for a folder outside its outer one a category of its own.
 */
#include "system/confined_folder.hpp"

#include <string>

namespace upm::system {

namespace {

class ConfinementCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "confinement"; }
    std::string message(int) const override { return "lies outside the folder it must stay in"; }
};

}  // namespace

const std::error_category& confinement_category() {
    // Error categories compare by address, so one object serves every caller.
    static const ConfinementCategory category;
    return category;
}

}  // namespace upm::system
