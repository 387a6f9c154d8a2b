// FILEAREA.DAT, the board's catalogue of file areas: 303-byte records, area n is record n.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace braq {

constexpr int kFileAreaRecordLength = 303;

// The record as stored, byte for byte.
struct FileAreaRecord {
  std::array<unsigned char, kFileAreaRecordLength> bytes{};
};

// Offsets of the length bytes of the five AreaString fields and their rooms.
constexpr int kNameOffset = 0;
constexpr int kNameRoom = 30;
constexpr int kPrimaryPathOffset = 31;
constexpr int kPathRoom = 67;
constexpr int kSecondaryPathOffset[3] = {99, 167, 235};

// The text of an AreaString: the first min(length, room) bytes of the room.
std::string AreaString(const FileAreaRecord& record, int offset, int room);

bool CatalogPresent();
std::int16_t CountFileAreas();
FileAreaRecord LoadFileArea(std::int16_t areaNumber);

std::string AreaName(const FileAreaRecord& record);
std::string PrimaryPath(const FileAreaRecord& record);
std::string SecondaryPath(const FileAreaRecord& record, int k);
bool HasSecondaryPath(const FileAreaRecord& record, int k);

}  // namespace braq
