// Exception thrown by the host's reference-counted pointer; the library itself never throws.
#pragma once

#include <exception>
#include <string>

class QeRuntimeError : public std::exception
{
  public:
    explicit QeRuntimeError(const std::string& text);
    // A null pointer gives an empty text.
    explicit QeRuntimeError(const char* const& text);
    virtual ~QeRuntimeError() noexcept;
    virtual const char* what() const noexcept;

  private:
    std::string m_strText;
};
