/*
 * Checks digests, Base64, hexadecimal text and random bytes against fixed vectors and malformed
 * input. Decoders must refuse bad text by returning no value, which is distinct from the empty
 * data that empty text gives.
 */
#include "platform/foundation/PFCrypto.h"

#include <gtest/gtest.h>

TEST(PFCryptoTest, DigestsMatchKnownVectors) {
  struct Case {
    std::string input, sha1, sha256;
  };
  // Makes 15625 blocks of 64 bytes, so the digest has to carry its state over many blocks.
  const std::string million(1000000, 'a');
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PFSHA1Hex(c.input), c.sha1);
    EXPECT_EQ(PFSHA256Hex(c.input), c.sha256);
    EXPECT_EQ(PFSHA256(PFDataFromString(c.input)), PFHexDecode(c.sha256).value());
  }
}

TEST(PFCryptoTest, Base64RoundTripsAndRejectsBadText) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(PFBase64Encode(plain), encoded);
    EXPECT_EQ(PFBase64Decode(encoded), PFDataFromString(plain)) << encoded;
  }
  // Covers missing, surplus and misplaced padding, white space, and characters outside the
  // alphabet. "Zh==" and "Zm9=" have the right shape but leave non-zero bits unused: h is 33,
  // binary 100001, and only its top two bits belong to the byte.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", " Zm9v", "Zm9v====", "Zm=v", "Zg==Zg==", "Zm9*", "Zh==",
                          "Zm9=", "===="}) {
    EXPECT_FALSE(PFBase64Decode(bad).has_value()) << bad;
  }
}

TEST(PFCryptoTest, HexRoundTripsAndRejectsBadText) {
  EXPECT_EQ(PFHexEncode(PFData{0x00, 0x0f, 0xa5, 0xff}), "000fa5ff");
  // Upper and lower case digits decode alike, even mixed, while encoding gives lower case.
  EXPECT_EQ(PFHexDecode("000FA5ff"), (PFData{0x00, 0x0f, 0xa5, 0xff}));
  EXPECT_EQ(PFHexDecode(""), PFData{});
  for (const char* bad : {"0", "abc", "0g", "zz", " 00", "0x00"}) EXPECT_FALSE(PFHexDecode(bad).has_value()) << bad;
}

TEST(PFCryptoTest, RandomBytesHaveTheAskedLengthAndDiffer) {
  auto a = PFSecureRandomBytes(32), b = PFSecureRandomBytes(32);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value().size(), 32u);
  // Two draws of 32 random bytes would be equal with a chance of 1 in 2^256, so a match means a
  // broken source.
  EXPECT_NE(a.value(), b.value());
  EXPECT_TRUE(PFSecureRandomBytes(0).value().empty());
}
