// Exception of the host's reference-counted pointer template.
#pragma once

#include <exception>
#include <string>

class QeRuntimeError : public std::exception
{
  public:
    explicit QeRuntimeError(const std::string& text);
    explicit QeRuntimeError(const char* const& text);
    virtual ~QeRuntimeError() noexcept;
    virtual const char* what() const noexcept;
};
