#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_sink.h"
#include "pitch_list.h"

namespace kalvora {

// The most points of interest one area of a GPI holds.
inline constexpr std::size_t kMostPitchesInArea = 128;

// The bytes of the index of the pitches of list from begin to end, whatever their order: its
// record with every area and pitch it holds.
std::uint64_t IndexBytes(const PitchList& list, std::size_t begin, std::size_t end);

// Appends the whole spatial index of the pitches of list, size bytes of areas of at most
// kMostPitchesInArea, each area before the areas it holds, and reorders list.pitches into the
// index's order; a large index is built and written at its places on the caller's thread and
// up to workers more where out places beside.
void AppendIndex(PlacingSink& out, PitchList& list, std::uint64_t size, std::size_t workers);

}  // namespace kalvora
