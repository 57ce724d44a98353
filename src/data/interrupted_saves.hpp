// The start-up sweep of the configuration folder: temporary files that a save interrupted by a
// crash or a kill left behind are removed, so a copy of the session, the exchange keys or the
// agent key never outlives the program that wrote it.
//
// Thread: call once at start, before any store saves.
#pragma once

#include <cstddef>
#include <filesystem>

namespace orvane::data {

// Removes the save temporaries of the files the program keeps in `folder` (the configuration
// folder "orvane"); the number removed.
std::size_t remove_interrupted_saves(const std::filesystem::path& folder);

}  // namespace orvane::data
