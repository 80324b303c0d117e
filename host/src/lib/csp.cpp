/*
 * Builds the policy as one line of fixed directives, joining the cloud and worker origins into
 * connect-src and the script hashes into script-src. The hashes are expected ready-made, in the
 * quoted form script_hash_source returns.
 */
#include "csp.hpp"

#include <sodium.h>

#include "url.hpp"

namespace tambry {

std::string content_security_policy(std::string_view cloud_url, std::string_view worker_url,
                                    const std::vector<std::string>& injected_script_hashes) {
  std::string connect = "'self'";
  std::string images = "'self' data: https:";
  // An address that does not parse or has no host adds nothing, leaving the policy at its fixed
  // sources.
  if (auto cloud = parse_absolute_url(cloud_url); cloud && cloud->special && !cloud->host.empty()) {
    ParsedUrl socket = *cloud;
    socket.scheme = cloud->scheme == "http" ? "ws" : "wss";
    connect += " " + cloud->origin() + " " + socket.origin();
    // Private images come from the cloud's signed addresses, also from a plain-HTTP stand-in.
    if (cloud->scheme == "http") images += " " + cloud->origin();
  }
  if (auto worker = parse_absolute_url(worker_url); worker && worker->special && !worker->host.empty()) {
    connect += " " + worker->origin();
  }
  std::string script = "'self'";
  for (const auto& hash : injected_script_hashes) script += " " + hash;
  return "default-src 'self'; script-src " + script + "; worker-src 'self'; connect-src " + connect +
         "; img-src " + images +
         "; style-src 'self' 'unsafe-inline'; font-src 'self'; "
         "object-src 'none'; base-uri 'self'; form-action 'self'";
}

std::string script_hash_source(std::string_view script) {
  // The digest covers the script's exact bytes, so even one changed space needs a new hash.
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The length includes the terminating zero, which lets the buffer be read as a C string below.
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded) + "'";
}

}  // namespace tambry
