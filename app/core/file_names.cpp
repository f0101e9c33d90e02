#include "app/core/file_names.h"

namespace ox {

namespace {

// Start of the last name: just after the last '/'.
size_t nameStart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the last name, or npos.
size_t extDot(std::string_view path) {
  size_t start = nameStart(path);
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

}  // namespace

std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, nameStart(path)));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(nameStart(path)));
}

std::string ExtractFileExt(std::string_view path) {
  size_t dot = extDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t dot = extDot(path);
  std::string out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  out.append(ext);
  return out;
}

bool FitsKernelPath(std::string_view path) {
  return path.size() < kKernelPathBuffer && path.find('\0') == std::string_view::npos;
}

}  // namespace ox
