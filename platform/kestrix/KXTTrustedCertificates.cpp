#include "platform/kestrix/detail/KXTTrustedCertificates.h"

#include <deque>
#include <memory>
#include <unordered_set>

namespace kxt_detail {
namespace {

X509* parse(const PFData& der) {
  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (certificate && p != der.data() + der.size()) {
    X509_free(certificate);
    return nullptr;
  }
  return certificate;
}

// Equal names (as X509_NAME_cmp compares them, canonically) hash equal; a
// collision only parses one certificate more.
unsigned long nameHash(const X509_NAME* name) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  return ok ? hash : 0;
}

}  // namespace

PFData derOf(X509* certificate) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate, &bytes);
  if (length <= 0) return {};
  PFData data(bytes, bytes + length);
  OPENSSL_free(bytes);
  return data;
}

bool TrustedCertificates::assign(const std::vector<KXTTLSCertificateRef>& trusted) {
  certificates_.clear();
  bySubject_.clear();
  for (const auto& certificate : trusted) {
    if (!certificate) continue;
    // A certificate parsed when it was made knows its subject's hash: a
    // class's trusted set changes with every enrolment, and parsing all of
    // it again for each change cost more than the handshakes it served.
    auto subject = certificate->subjectNameHash();
    if (!subject) {
      std::unique_ptr<X509, decltype(&X509_free)> parsed(parse(certificate->dataRepresentation()), &X509_free);
      if (!parsed) {
        certificates_.clear();
        bySubject_.clear();
        return false;
      }
      subject = nameHash(X509_get_subject_name(parsed.get()));
    }
    bySubject_.emplace(*subject, certificates_.size());
    certificates_.push_back(certificate);
  }
  return true;
}

STACK_OF(X509) * TrustedCertificates::candidatesFor(X509_STORE_CTX* store) const {
  STACK_OF(X509)* candidates = sk_X509_new_null();
  if (!candidates || certificates_.empty()) return candidates;
  std::deque<unsigned long> names;
  auto need = [&](X509* certificate) {
    names.push_back(nameHash(X509_get_subject_name(certificate)));
    names.push_back(nameHash(X509_get_issuer_name(certificate)));
  };
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  PFData leafData;
  if (leaf) {
    need(leaf);
    // Its bytes, to know a trusted certificate that is the very same one.
    leafData = derOf(leaf);
  }
  if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(store))
    for (int i = 0; i < sk_X509_num(presented); ++i) need(sk_X509_value(presented, i));
  std::unordered_set<unsigned long> looked;
  while (!names.empty()) {
    const unsigned long name = names.front();
    names.pop_front();
    if (!looked.insert(name).second) continue;
    auto [begin, end] = bySubject_.equal_range(name);
    for (auto it = begin; it != end; ++it) {
      const PFData& trusted = certificates_[it->second]->dataRepresentation();
      // A device of the class presents the very certificate it is trusted
      // by: the handshake parsed those bytes already, and parsing them again
      // (most of it setting up OpenSSL's key decoders) was the largest part
      // of judging it. The same bytes give the same certificate.
      X509* certificate = nullptr;
      if (!leafData.empty() && trusted == leafData && X509_up_ref(leaf) == 1) certificate = leaf;
      else certificate = parse(trusted);
      if (!certificate) continue;
      if (sk_X509_push(candidates, certificate) <= 0) {
        X509_free(certificate);
        continue;
      }
      names.push_back(nameHash(X509_get_issuer_name(certificate)));
    }
  }
  return candidates;
}

}  // namespace kxt_detail
