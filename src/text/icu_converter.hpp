#pragma once
// Owning an ICU converter: opened by name, closed when its owner goes.

#include <memory>

struct UConverter;

namespace upm::text {

struct ConverterCloser {
    void operator()(UConverter* converter) const;
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The converter ICU has under that name, or null. An empty name is ICU's default converter.
ConverterPtr open_converter(const char* name);

}  // namespace upm::text
