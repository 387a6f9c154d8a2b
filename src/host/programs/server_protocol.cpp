/*
 * Turns the messages between braq and an adapter server into byte strings and back. Each writer
 * appends its fields after the kind byte and the matching reader takes them in the same order, so
 * the two must change together. The readers share a cursor whose sound flag, once false, stays
 * false; that lets them take field after field unchecked and ask ReadWhole once at the end.
 */
#include "host/programs/server_protocol.h"

namespace braq {
namespace {

// More than any line holds: the arguments of an extractor line, the members of an answer.
constexpr std::size_t kMostTexts = 64;

}  // namespace

std::string MessageOf(ServerMessage kind) { return std::string(1, static_cast<char>(kind)); }

void PutNumber(std::string& message, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) message += static_cast<char>((value >> shift) & 0xFF);
}

void PutText(std::string& message, const std::string& text) {
  PutNumber(message, static_cast<std::uint32_t>(text.size()));
  message += text;
}

void PutTexts(std::string& message, const std::vector<std::string>& texts) {
  PutNumber(message, static_cast<std::uint32_t>(texts.size()));
  for (const std::string& text : texts) PutText(message, text);
}

// An empty message or one of another kind starts unsound. The cursor refers to the bytes without
// copying them, so they must outlive it.
MessageCursor ReadMessage(const std::string& bytes, ServerMessage kind) {
  return MessageCursor{bytes, 1, !bytes.empty() && bytes[0] == static_cast<char>(kind)};
}

std::uint32_t TakeNumber(MessageCursor& cursor) {
  // The flag is tested first: an empty message has at = 1 beyond its size of 0, and the unsigned
  // subtraction would wrap.
  if (!cursor.sound || cursor.bytes.size() - cursor.at < 4) {
    cursor.sound = false;
    return 0;
  }
  std::uint32_t value = 0;
  // The step through unsigned char keeps a byte of 0x80 or more from spreading its sign over the
  // higher bits. Bytes 2C 01 00 00 give 44 + 1 * 256 = 300.
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(cursor.bytes[cursor.at + i]))
             << (8 * i);
  cursor.at += 4;
  return value;
}

std::string TakeText(MessageCursor& cursor) {
  const std::uint32_t length = TakeNumber(cursor);
  if (!cursor.sound || cursor.bytes.size() - cursor.at < length) {
    cursor.sound = false;
    return {};
  }
  std::string text = cursor.bytes.substr(cursor.at, length);
  cursor.at += length;
  return text;
}

std::vector<std::string> TakeTexts(MessageCursor& cursor, std::size_t most) {
  const std::uint32_t count = TakeNumber(cursor);
  std::vector<std::string> texts;
  // Tested before the loop, so a huge count reads no text at all. A text cut short ends the loop
  // too, and the texts taken before it are dropped.
  if (count > most) cursor.sound = false;
  for (std::uint32_t i = 0; cursor.sound && i < count; ++i) texts.push_back(TakeText(cursor));
  if (!cursor.sound) texts.clear();
  return texts;
}

bool ReadWhole(const MessageCursor& cursor) {
  return cursor.sound && cursor.at == cursor.bytes.size();
}

std::string SetupMessage(const ServerSetup& setup) {
  std::string message = MessageOf(ServerMessage::Setup);
  PutText(message, setup.root);
  PutNumber(message, setup.jobs);
  return message;
}

// The fields are overwritten even when the result is false. An empty root or zero jobs is refused
// although the message is well formed.
bool ReadSetup(const std::string& bytes, ServerSetup& setup) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Setup);
  setup.root = TakeText(cursor);
  setup.jobs = TakeNumber(cursor);
  return ReadWhole(cursor) && !setup.root.empty() && setup.jobs > 0;
}

std::string HelloMessage(const ServerHello& hello) {
  std::string message = MessageOf(ServerMessage::Hello);
  PutText(message, hello.adapter);
  return message;
}

bool ReadHello(const std::string& bytes, ServerHello& hello) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Hello);
  hello.adapter = TakeText(cursor);
  return ReadWhole(cursor) && !hello.adapter.empty();
}

std::string RequestMessage(const ExtractionRequest& request) {
  std::string message = MessageOf(ServerMessage::Request);
  PutNumber(message, request.id);
  PutTexts(message, request.arguments);
  return message;
}

bool ReadRequest(const std::string& bytes, ExtractionRequest& request) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Request);
  request.id = TakeNumber(cursor);
  request.arguments = TakeTexts(cursor, kMostTexts);
  return ReadWhole(cursor);
}

std::string AnswerMessage(const ExtractionAnswer& answer) {
  std::string message = MessageOf(ServerMessage::Answer);
  PutNumber(message, answer.id);
  // A negative code travels as its two's complement: -1 is written as FF FF FF FF, and the cast in
  // ReadAnswer gives -1 again.
  PutNumber(message, static_cast<std::uint32_t>(answer.exitCode));
  PutNumber(message, static_cast<std::uint32_t>(answer.undeliveredExitCode));
  PutTexts(message, answer.members);
  return message;
}

bool ReadAnswer(const std::string& bytes, ExtractionAnswer& answer) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Answer);
  answer.id = TakeNumber(cursor);
  answer.exitCode = static_cast<std::int32_t>(TakeNumber(cursor));
  answer.undeliveredExitCode = static_cast<std::int32_t>(TakeNumber(cursor));
  // One descriptor carries the adapter's lines, which leaves 16 - 1 = 15 for members.
  answer.members = TakeTexts(cursor, kMostMessageDescriptors - 1);
  return ReadWhole(cursor);
}

std::string DeclinedMessage(std::uint32_t id) {
  std::string message = MessageOf(ServerMessage::Declined);
  PutNumber(message, id);
  return message;
}

bool ReadDeclined(const std::string& bytes, std::uint32_t& id) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Declined);
  id = TakeNumber(cursor);
  return ReadWhole(cursor);
}

// The cursor starts at 1, so only a message of exactly one byte is whole here.
bool IsBareMessage(const std::string& bytes, ServerMessage kind) {
  return ReadWhole(ReadMessage(bytes, kind));
}

}  // namespace braq
