// Where the tests find what the project ships and what the build made.
#pragma once

#include <string>

std::string SourcePath(const std::string& relative);
std::string BuildPath(const std::string& relative);

// One of the sample streams of scripts/make-fixtures.
std::string Fixture(const std::string& name);
