// Keys and signatures in minisign's formats: what minisign writes is read
// here, what is written here minisign reads, and a signature holds only for
// its message, its trusted comment and its key.

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

using namespace PackageTest;

namespace
{
const std::string message = "{\"format\": 1}\n";
// Points into `message`, which is never modified and is initialized first because it is declared
// above. Keep that order.
const auto* messageBytes = reinterpret_cast<const uint8_t*> (message.data());

TEST (Minisign, ReadsTheDevelopmentKeyPairMinisignMade)
{
    // The two halves come from separate files. Equal key IDs alone would not prove they belong
    // together, so the public key is also derived from the secret one and compared.
    const auto secret = DevelopmentSecretKey();
    const auto pub = DevelopmentPublicKey();
    EXPECT_EQ (Minisign::KeyIdText (pub.keyId), "404A443F810D7700");
    EXPECT_EQ (secret.keyId, pub.keyId);
    EXPECT_EQ (Minisign::PublicKeyOf (secret).key, pub.key);
}

TEST (Minisign, ASignatureHoldsForItsMessageCommentAndKeyOnly)
{
    const auto pub = DevelopmentPublicKey();
    // The signature goes through its text form before it is verified, so writer and parser are
    // tested along with the signing. The "c" passed to SignatureText is the untrusted comment,
    // which no signature covers.
    const auto signature = Minisign::Sign (DevelopmentSecretKey(), messageBytes, message.size(), "timestamp:0");
    std::string error;
    const auto parsed = Minisign::ParseSignature (Minisign::SignatureText (signature, "c"), error);
    ASSERT_TRUE (parsed) << error;
    EXPECT_TRUE (parsed->prehashed);
    EXPECT_TRUE (Minisign::Verify (pub, *parsed, messageBytes, message.size()));

    const std::string other = message + " ";
    EXPECT_FALSE (Minisign::Verify (pub, *parsed, reinterpret_cast<const uint8_t*> (other.data()), other.size()));
    // Only the trusted comment differs in this copy. The message signature still matches, so the
    // refusal has to come from the global signature.
    auto comment = *parsed;
    comment.trustedComment = "timestamp:1";
    EXPECT_FALSE (Minisign::Verify (pub, comment, messageBytes, message.size()));
    EXPECT_FALSE (Minisign::Verify (Minisign::GenerateKeyPair().first, *parsed, messageBytes, message.size()));
}

TEST (Minisign, ReadsLegacySignatures)
{
    // A legacy ("Ed") signature signs the message itself.
    const auto secret = DevelopmentSecretKey();
    // Filled in by hand, since Sign makes the prehashed kind, as the test above expects.
    Minisign::Signature signature;
    signature.prehashed = false;
    signature.keyId = secret.keyId;
    signature.trustedComment = "legacy";
    crypto_sign_detached (signature.signature.data(), nullptr, messageBytes, message.size(), secret.key.data());
    // The global signature covers the raw signature bytes followed directly by the trusted
    // comment, with no separator or terminator: here 64 + 6 = 70 bytes. Verify rebuilds the same
    // sequence, so another order would fail.
    std::vector<uint8_t> global (signature.signature.begin(), signature.signature.end());
    global.insert (global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    crypto_sign_detached (signature.globalSignature.data(), nullptr, global.data(), global.size(), secret.key.data());

    std::string error;
    const auto parsed = Minisign::ParseSignature (Minisign::SignatureText (signature, "legacy"), error);
    ASSERT_TRUE (parsed) << error;
    EXPECT_FALSE (parsed->prehashed);
    EXPECT_TRUE (Minisign::Verify (DevelopmentPublicKey(), *parsed, messageBytes, message.size()));
}

TEST (Minisign, RefusesWhatIsNotItsFormat)
{
    const auto signature = Minisign::SignatureText (Minisign::Sign (DevelopmentSecretKey(), messageBytes, message.size(), "t"), "c");
    // getline drops the newlines, so the cases below add them back. The four lines are the
    // untrusted comment, the signature, the trusted comment and the global signature.
    const auto lines = [&] {
        std::vector<std::string> split;
        std::stringstream in (signature);
        for (std::string line; std::getline (in, line);)
            split.push_back (line);
        return split;
    }();
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Most cases spoil one property of a valid text. "no trusted comment" still has four lines,
    // but the third has the wrong prefix. "short signature" keeps 40 characters, which is
    // well-formed base64 for 30 bytes, so only the length is wrong. "not base64" keeps the length
    // and breaks the alphabet.
    const Case cases[] = {
        { "empty", "" },
        { "three lines", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" },
        { "no trusted comment", lines[0] + "\n" + lines[1] + "\n" + lines[0] + "\n" + lines[3] + "\n" },
        { "short signature", lines[0] + "\n" + lines[1].substr (0, 40) + "\n" + lines[2] + "\n" + lines[3] + "\n" },
        { "not base64", lines[0] + "\n" + std::string (lines[1].size(), '!') + "\n" + lines[2] + "\n" + lines[3] + "\n" },
        { "a public key", ReadWhole (VRX_SOURCE_DIR "/Tools/keys/development.pub") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string error;
        EXPECT_FALSE (Minisign::ParseSignature (c.text, error));
        EXPECT_FALSE (error.empty());
    }
    std::string error;
    // The key parsers must also turn down well-formed text of a neighbouring format: a signature
    // is no public key, and a public key is no secret key.
    EXPECT_FALSE (Minisign::ParsePublicKey (signature, error));
    EXPECT_FALSE (Minisign::ParseSecretKey (ReadWhole (VRX_SOURCE_DIR "/Tools/keys/development.pub"), error));
}
}
