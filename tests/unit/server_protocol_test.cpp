/*
 * Checks the messages exchanged with an extraction server by writing each kind and reading it
 * back. Readers return false for a message that is not whole and otherwise fill the object passed
 * in. The second test damages messages in several ways, by cutting, extending, relabelling and
 * overstating sizes, and expects a refusal each time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/programs/server_protocol.h"

namespace braq {
namespace {

TEST(ServerProtocol, MessagesReadBackAsWritten) {
  ServerSetup setup;
  ASSERT_TRUE(ReadSetup(SetupMessage({"/tmp/braq-server-x", 7}), setup));
  EXPECT_EQ(setup.root, "/tmp/braq-server-x");
  EXPECT_EQ(setup.jobs, 7U);

  ExtractionRequest request;
  // The empty text in the middle must keep its place, or the arguments after it would shift. The
  // id 0xFFFFFFFE needs all 32 bits.
  const std::vector<std::string> arguments{"/b/FILES/A.ZIP", "FILE_ID.DIZ", "", "DESC.SDI"};
  ASSERT_TRUE(ReadRequest(RequestMessage({0xFFFFFFFE, arguments}), request));
  EXPECT_EQ(request.id, 0xFFFFFFFEU);
  EXPECT_EQ(request.arguments, arguments);

  ExtractionAnswer answer;
  ASSERT_TRUE(ReadAnswer(AnswerMessage({3, -1, 43, {"DESC.SDI"}}), answer));
  EXPECT_EQ(answer.id, 3U);
  EXPECT_EQ(answer.exitCode, -1);
  EXPECT_EQ(answer.undeliveredExitCode, 43);
  EXPECT_EQ(answer.members, std::vector<std::string>{"DESC.SDI"});

  std::uint32_t id = 0;
  ASSERT_TRUE(ReadDeclined(DeclinedMessage(9), id));
  EXPECT_EQ(id, 9U);
  ServerHello hello;
  ASSERT_TRUE(ReadHello(HelloMessage({"PKUNZIP"}), hello));
  EXPECT_EQ(hello.adapter, "PKUNZIP");
  EXPECT_TRUE(IsBareMessage(MessageOf(ServerMessage::Drop), ServerMessage::Drop));
}

// A message cut anywhere, with bytes after its end, of another kind, or claiming more texts or
// bytes than it holds, is no message of the kind.
TEST(ServerProtocol, RefusesWhatIsNotWhole) {
  const std::string whole = RequestMessage({1, {"/b/A.ZIP", "FILE_ID.DIZ"}});
  ExtractionRequest request;
  // Covers every proper prefix, from the empty message up to one byte short.
  for (std::size_t length = 0; length < whole.size(); ++length)
    EXPECT_FALSE(ReadRequest(whole.substr(0, length), request)) << length;
  EXPECT_FALSE(ReadRequest(whole + "x", request));
  // The first byte tells the kind, so replacing it leaves a sound body under a wrong label.
  EXPECT_FALSE(ReadRequest("A" + whole.substr(1), request));

  std::string tooMany = MessageOf(ServerMessage::Request);
  PutNumber(tooMany, 1);
  PutNumber(tooMany, 100000);  // texts
  EXPECT_FALSE(ReadRequest(tooMany, request));
  std::string tooLong = MessageOf(ServerMessage::Request);
  PutNumber(tooLong, 1);
  PutNumber(tooLong, 1);
  // A length this large has to be compared with the bytes left; added to a 32-bit position it
  // could wrap round and seem to fit.
  PutNumber(tooLong, 0xFFFFFFFF);  // bytes of the text
  tooLong += "abc";
  EXPECT_FALSE(ReadRequest(tooLong, request));

  ServerSetup setup;
  // These are complete messages, refused for their values: an empty root and zero jobs.
  EXPECT_FALSE(ReadSetup(SetupMessage({"", 1}), setup));
  EXPECT_FALSE(ReadSetup(SetupMessage({"/tmp/x", 0}), setup));
  EXPECT_FALSE(IsBareMessage(MessageOf(ServerMessage::Drop) + "x", ServerMessage::Drop));
  EXPECT_FALSE(IsBareMessage("", ServerMessage::Drop));
}

}  // namespace
}  // namespace braq
