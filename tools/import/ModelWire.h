#pragma once
// A Model as bytes, for the pipe from the reading child process to the
// importer. The reader of the bytes trusts nothing: every count is checked
// against the bytes that are left before anything is sized from it, and
// every index against what it indexes.
#include <string>

#include "tools/import/Model.h"

namespace vx::import {

std::string EncodeModel(const Model& model);
// Throws std::runtime_error for bytes that are not a whole, consistent Model.
Model DecodeModel(const std::string& bytes);

}  // namespace vx::import
