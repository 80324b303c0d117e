// /storage/v1: object bytes on disk (named by the object's id, never by its path), metadata rows in
// storage.objects written under the caller's role so the bucket's policies decide.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app.hpp"
#include "crypto.hpp"

namespace tambry::cloud {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Handles object uploads, reads, signed links, listings and deletes for the HTTP layer.
// handle_storage picks the operation from path and method and passes the resolved caller on, so
// row statements run with that caller's role and claims; bucket settings and signed fetches go
// through app.admin without either. A row and its file are tied by the row's id: an upload takes
// the id from its insert, writes the file, then commits, and a delete removes files for the ids
// its statement returned. Refusals are thrown as StorageError, holding both the HTTP status and
// the code shown in the body, and handle_storage turns them into JSON replies.
// storage_upload_limit mirrors the upload routes to give a bucket's own body cap, so a change to
// those routes has to be made in both places.
struct StorageError : std::runtime_error {
  int status;
  std::string code;
  std::string error;
  StorageError(int s, std::string c, std::string e, const std::string& m)
      : std::runtime_error(m), status(s), code(std::move(c)), error(std::move(e)) {}
};

http::Response storage_reply(int status, const json& body) {
  return http::Response::json(status, dump_text(body));
}

http::Response error_reply(const StorageError& e) {
  return storage_reply(e.status, {{"statusCode", e.code}, {"error", e.error}, {"message", e.what()}});
}

// Accepts 1 to 1024 bytes with no control characters and no slash at either end, where no segment
// between slashes is empty, "." or "..". So "a/b.txt" passes, while "a//b" and "a/../b" are
// refused with 400.
void check_name(const std::string& name) {
  // The empty test has to come first: front() and back() are undefined on an empty string.
  bool ok = !name.empty() && name.size() <= 1024 && name.front() != '/' && name.back() != '/';
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) ok = false;
  std::size_t start = 0;
  // Walks the segments: for "a/b.txt" the slash is at 1, so "a" is checked and start becomes 2;
  // the next search finds no slash, "b.txt" is checked as the last segment and the loop ends.
  while (ok && start <= name.size()) {
    auto slash = name.find('/', start);
    std::string seg = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") ok = false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (!ok) throw StorageError(400, "400", "InvalidKey", "Invalid key: " + name.substr(0, 200));
}

// Splits "bucket/some/path" into its bucket and object name.
std::pair<std::string, std::string> split_bucket(std::string_view rest, bool need_name) {
  // Only the first slash separates: "photos/2024/a.png" gives bucket "photos" and name
  // "2024/a.png". Without a slash the whole text is the bucket and the name is empty, which is
  // refused only when need_name is set; otherwise the name is returned unchecked.
  auto slash = rest.find('/');
  std::string bucket(rest.substr(0, slash));
  std::string name = slash == std::string_view::npos ? "" : std::string(rest.substr(slash + 1));
  if (bucket.empty() || bucket.size() > 100)
    throw StorageError(400, "400", "InvalidBucket", "Invalid bucket name");
  if (need_name) check_name(name);
  return {bucket, name};
}

// Shared by upload and storage_upload_limit, so a body stopped early and a file measured
// afterwards get the same answer.
StorageError too_large() {
  return StorageError(413, "413", "Payload too large", "The object exceeded the maximum allowed size");
}

// A missing size_limit means the bucket sets none, and an empty mime_types list admits every type.
struct Bucket {
  std::optional<long long> size_limit;
  std::vector<std::string> mime_types;
};

// Reads the settings on app.admin with no caller role, so they apply even to a caller whose own
// role could not read the bucket's row. An unknown id ends in 404.
Bucket find_bucket(App& app, const std::string& id) {
  auto lease = app.admin.acquire();
  auto r =
      lease->exec({"select file_size_limit, coalesce(array_to_json(allowed_mime_types), '[]')::text "
                   "from storage.buckets where id = $1",
                   {id}});
  if (r.rows() != 1) throw StorageError(404, "404", "Bucket not found", "Bucket not found");
  Bucket b;
  if (!r.is_null(0, 0)) b.size_limit = std::stoll(r.get(0, 0));
  for (const auto& m : stored_json(r.get(0, 1))) b.mime_types.push_back(m);
  return b;
}

bool mime_allowed(const Bucket& b, const std::string& type) {
  if (b.mime_types.empty()) return true;
  for (const auto& m : b.mime_types) {
    if (m == type) return true;
    if (m.size() > 2 && m.substr(m.size() - 2) == "/*" && type.rfind(m.substr(0, m.size() - 1), 0) == 0)
      return true;
  }
  return false;
}

// The initial values stand when the request or the file part names no type or cache time.
struct Upload {
  std::string bytes;
  std::string content_type = "application/octet-stream";
  std::string cache_control = "max-age=3600";
};

// Takes the value after the first occurrence of the name and "=": up to the closing quote when
// quoted, otherwise up to the next ";" or the end. A missing parameter and an unclosed quote both
// give "", so callers can't tell them from an empty value.
std::string header_param(const std::string& header, const std::string& name) {
  auto pos = header.find(name + "=");
  if (pos == std::string::npos) return "";
  pos += name.size() + 1;
  if (pos < header.size() && header[pos] == '"') {
    auto end = header.find('"', pos + 1);
    return end == std::string::npos ? "" : header.substr(pos + 1, end - pos - 1);
  }
  auto end = header.find(';', pos);
  return header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// Reads the client's multipart body: a `cacheControl` field and the file under an empty field name.
Upload parse_multipart(const std::string& body, const std::string& content_type) {
  std::string boundary = header_param(content_type, "boundary");
  if (boundary.empty() || boundary.size() > 200)
    throw StorageError(400, "400", "InvalidRequest", "Malformed multipart body");
  std::string delimiter = "--" + boundary;
  Upload up;
  bool have_file = false;
  std::size_t pos = body.find(delimiter);
  // On entry to each round pos is at the start of a delimiter. "--" after it ends the body and a
  // line break opens a part; anything else, or a part that is cut off, stops the loop and keeps
  // what was read so far.
  while (pos != std::string::npos) {
    pos += delimiter.size();
    if (body.compare(pos, 2, "--") == 0) break;
    if (body.compare(pos, 2, "\r\n") != 0) break;
    pos += 2;
    auto header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string::npos) break;
    std::string headers = body.substr(pos, header_end - pos);
    // The search begins right after the blank line, so an empty file is found too: next then
    // equals header_end + 4 and the content length is 0.
    auto next = body.find("\r\n" + delimiter, header_end + 4);
    if (next == std::string::npos) break;
    std::string content = body.substr(header_end + 4, next - header_end - 4);
    std::string disposition, type;
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
      // getline splits at "\n" alone, so the "\r" of each line ending is still there.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string key = line.substr(0, colon);
      // Header names are case-insensitive, hence the lowering. The cast to unsigned char is needed
      // because tolower is undefined for negative char values.
      for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (key == "content-disposition") disposition = value;
      if (key == "content-type") type = value;
    }
    // A part counts as the file when its field name is empty or its disposition carries a
    // filename; if several do, the last one wins. Other fields are ignored.
    std::string field = header_param(disposition, "name");
    if (field == "cacheControl") {
      // The field holds bare seconds: "3600" becomes "max-age=3600". Only its first 20 bytes are
      // kept.
      up.cache_control = "max-age=" + content.substr(0, 20);
    } else if (field.empty() || disposition.find("filename=") != std::string::npos) {
      up.bytes = std::move(content);
      if (!type.empty()) up.content_type = type;
      have_file = true;
    }
    // Skips the line break before the delimiter, so the next round starts on the delimiter itself.
    pos = next + 2;
  }
  // A separate flag is needed because an empty bytes string is also what a valid zero-byte file
  // gives.
  if (!have_file) throw StorageError(400, "400", "InvalidRequest", "The multipart body holds no file");
  return up;
}

fs::path object_file(App& app, const std::string& id) {
  return fs::path(app.config.data_dir) / "objects" / id;
}

// Writes under a temporary name in the target's own directory and then renames, so a reader
// opening the target finds the previous file or the new one, not a half-written one. The random
// suffix keeps two writers of the same id apart.
void write_file(const fs::path& target, const std::string& bytes) {
  fs::create_directories(target.parent_path());
  fs::path tmp = target;
  tmp += ".part-" + crypto::random_token(6);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw StorageError(500, "500", "InternalError", "Could not store the object");
  }
  fs::rename(tmp, target);
}

// Opening is the only step checked: a row whose file is absent answers 404, and an empty file
// gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw StorageError(404, "404", "not_found", "Object not found");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The size and type checks come before the insert, so a refused upload leaves neither a row nor a
// file.
http::Response upload(App& app, const http::Request& req, const Caller& who, std::string_view rest,
                      bool put) {
  auto [bucket_id, name] = split_bucket(rest, true);
  Bucket bucket = find_bucket(app, bucket_id);
  const std::string* ct = req.header("content-type");
  Upload up;
  if (ct && ct->rfind("multipart/form-data", 0) == 0) {
    up = parse_multipart(req.body, *ct);
  } else {
    up.bytes = req.body;
    if (ct && !ct->empty()) up.content_type = *ct;
    if (const std::string* cc = req.header("cache-control")) up.cache_control = cc->substr(0, 100);
  }
  // Measures the file's own bytes after the multipart framing is removed, so the bucket's limit is
  // exact here, unlike the looser cap of storage_upload_limit.
  if (bucket.size_limit && static_cast<long long>(up.bytes.size()) > *bucket.size_limit) throw too_large();
  if (!mime_allowed(bucket, up.content_type))
    throw StorageError(415, "415", "invalid_mime_type", "mime type " + up.content_type + " is not supported");
  const std::string* x_upsert = req.header("x-upsert");
  // PUT replaces whatever is there; POST does so only when x-upsert is exactly "true".
  bool upsert = put || (x_upsert && *x_upsert == "true");
  std::string etag = crypto::sha256_hex(up.bytes);
  // Keeps the first 32 of the 64 hex digits.
  etag.resize(32);
  // The quotes are part of the stored eTag. serve later reads mimetype from this object for its
  // Content-Type.
  json metadata = {{"eTag", '"' + etag + '"'},         {"size", up.bytes.size()},
                   {"mimetype", up.content_type},      {"cacheControl", up.cache_control},
                   {"contentLength", up.bytes.size()}, {"httpStatusCode", 200}};
  std::string sql =
      "insert into storage.objects (bucket_id, name, owner, metadata) values ($1, $2, auth.uid(), $3::jsonb)";
  // The update leaves the id alone, so replacing an object returns the existing row's id and the
  // new bytes go to the same file.
  if (upsert)
    sql +=
        " on conflict (bucket_id, name) do update set metadata = excluded.metadata, owner = excluded.owner";
  sql += " returning id";
  auto lease = app.api.acquire();
  // The transaction stays open until the bytes are on disk, so the row is not visible to others
  // before its file exists.
  pg::Transaction tx(*lease, who.role, who.claims_text);
  std::string id;
  try {
    id = tx.exec({sql, {bucket_id, name, metadata.dump()}}).get(0, 0);
  } catch (const pg::Error& e) {
    // 23505 is a unique violation: without the upsert clause, a name already taken in the bucket
    // ends here. The HTTP status is 400 while the body says 409.
    if (e.sqlstate == "23505") throw StorageError(400, "409", "Duplicate", "The resource already exists");
    if (e.sqlstate == "42501")
      throw StorageError(403, "403", "Unauthorized", "new row violates row-level security policy");
    throw;
  }
  fs::path file = object_file(app, id);
  write_file(file, up.bytes);
  try {
    tx.commit();
  } catch (...) {
    // An upsert may have reused the id of a row committed earlier, and that row still needs its
    // file, so removal is limited to plain inserts.
    std::error_code ec;
    if (!upsert) fs::remove(file, ec);  // the row never came to be: neither do its bytes
    throw;
  }
  return storage_reply(200, {{"Key", bucket_id + "/" + name}, {"Id", id}});
}

long expires_in(const json& body) {
  // The presence test must come first, because operator[] on a const json object requires the key
  // to exist.
  if (!body.contains("expiresIn") || !body["expiresIn"].is_number())
    throw StorageError(400, "400", "InvalidRequest", "expiresIn must be a number of seconds");
  double v = body["expiresIn"].get<double>();
  // Accepts 1 second to 365 days (31,536,000 seconds). Fractions are allowed and cut on return, so
  // 90.7 gives 90.
  if (!(v >= 1 && v <= 365.0 * 24 * 3600))
    throw StorageError(400, "400", "InvalidRequest", "expiresIn is out of range");
  return static_cast<long>(v);
}

// The url claim ties the token to one object. fetch_signed builds the same "bucket/name" text and
// compares, so both sides must keep the same form. The returned path starts at "/object/sign/",
// the part handle_storage matches.
std::string sign_url(App& app, const std::string& bucket, const std::string& name, long seconds) {
  std::int64_t now = crypto::unix_now();
  std::string token = crypto::jwt_sign({{"url", bucket + "/" + name}, {"iat", now}, {"exp", now + seconds}},
                                       app.config.jwt_secret);
  return "/object/sign/" + bucket + "/" + name + "?token=" + token;
}

// Names, among `names`, of the objects the caller may read.
std::vector<std::string> visible(App& app, const Caller& who, const std::string& bucket,
                                 const std::vector<std::string>& names) {
  auto lease = app.api.acquire();
  // The names travel as one array parameter. Rows come back in no set order and once per object,
  // so callers look names up rather than pairing by position.
  auto r = lease->run_as(who.role, who.claims_text,
                         {{"select name from storage.objects where bucket_id = $1 and name = any($2::text[])",
                           {bucket, array_literal(names)}}});
  std::vector<std::string> out;
  for (int i = 0; i < r[0].rows(); ++i) out.push_back(r[0].get(i, 0));
  return out;
}

json parse_body(const http::Request& req) {
  std::string why = "not an object";
  // An empty body counts as {}, so requests whose fields are all optional may send none.
  auto body = parse_json(req.body.empty() ? "{}" : req.body, &why);
  if (!body.is_object())
    throw StorageError(400, "400", "InvalidRequest", "The body must be a JSON object: " + why);
  return body;
}

// A body field holding up to 1,000 object names.
std::vector<std::string> name_list(const json& body, const std::string& field) {
  if (!body.contains(field) || !body[field].is_array() || body[field].size() > 1000)
    throw StorageError(400, "400", "InvalidRequest", field + " must be an array of at most 1000 names");
  std::vector<std::string> names;
  for (const auto& p : body[field]) {
    if (!p.is_string()) throw StorageError(400, "400", "InvalidRequest", field + " must hold strings");
    names.push_back(p);
  }
  return names;
}

http::Response sign(App& app, const http::Request& req, const Caller& who, std::string_view rest) {
  json body = parse_body(req);
  long seconds = expires_in(body);
  // A slash in the path decides the form: "photos/a.png" signs that one object, while "photos"
  // alone signs the names listed in the body's paths.
  if (rest.find('/') == std::string_view::npos) {
    auto [bucket, _] = split_bucket(rest, false);
    std::vector<std::string> names = name_list(body, "paths");
    auto seen = visible(app, who, bucket, names);
    json out = json::array();
    // Follows the request's order, repeats included, with one entry per name. For paths a and b
    // where only a is visible, a gets a URL and b gets an error, and the reply is still 200.
    for (const auto& n : names) {
      bool ok = std::find(seen.begin(), seen.end(), n) != seen.end();
      out.push_back({{"error", ok ? json(nullptr)
                                  : json("Either the object does not exist or you do not have access to it")},
                     {"path", n},
                     {"signedURL", ok ? json(sign_url(app, bucket, n, seconds)) : json(nullptr)}});
    }
    return storage_reply(200, out);
  }
  auto [bucket, name] = split_bucket(rest, true);
  // Absent and hidden objects give the same answer, so the reply doesn't reveal which it was.
  if (visible(app, who, bucket, {name}).empty())
    throw StorageError(400, "404", "not_found", "Object not found");
  return storage_reply(200, {{"signedURL", sign_url(app, bucket, name, seconds)}});
}

// With a caller, the select runs under that role and the policies decide. With nullopt no role is
// applied, so whoever calls it that way must already have established the right to read, as
// fetch_signed does through the token.
http::Response serve(App& app, const std::string& bucket, const std::string& name,
                     std::optional<Caller> who) {
  pg::Result r;
  std::string sql =
      "select id, coalesce(metadata->>'mimetype', 'application/octet-stream') from storage.objects "
      "where bucket_id = $1 and name = $2";
  if (who) {
    auto lease = app.api.acquire();
    r = lease->run_as(who->role, who->claims_text, {{sql, {bucket, name}}})[0];
  } else {
    auto lease = app.admin.acquire();
    r = lease->exec({sql, {bucket, name}});
  }
  if (r.rows() != 1) throw StorageError(400, "404", "not_found", "Object not found");
  http::Response res;
  res.body = read_file(object_file(app, r.get(0, 0)));
  res.set("Content-Type", r.get(0, 1));
  // Keeps caches from answering after a link has expired or access has changed. The cacheControl
  // stored at upload is not used here.
  res.set("Cache-Control", "no-store");
  // Stored bytes are never rendered as a page of this origin.
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Content-Security-Policy", "default-src 'none'; sandbox");
  return res;
}

// The order matters: signature and expiry are verified first, and only then is the url claim
// compared with the path. A token for "photos/a.png" is therefore refused for "photos/b.png".
http::Response fetch_signed(App& app, const http::Request& req, std::string_view rest) {
  auto [bucket, name] = split_bucket(rest, true);
  const std::string* token = req.param("token");
  if (!token) throw StorageError(400, "400", "InvalidJWT", "Missing token");
  auto r = crypto::jwt_verify(*token, app.config.jwt_secret, crypto::unix_now());
  if (!r.claims) {
    if (r.error == "expired")
      throw StorageError(400, "400", "InvalidJWT", "\"exp\" claim timestamp check failed");
    throw StorageError(400, "400", "InvalidJWT", "invalid signature");
  }
  if (!r.claims->contains("url") || (*r.claims)["url"] != bucket + "/" + name)
    throw StorageError(400, "400", "InvalidSignature", "The url do not match the signature");
  return serve(app, bucket, name, std::nullopt);
}

// Shows one folder level: rows below the prefix are read under the caller's role, deeper names
// collapse into folder entries, and searching, sorting and paging happen in memory on the result.
http::Response list(App& app, const http::Request& req, const Caller& who, std::string_view rest) {
  auto [bucket, _] = split_bucket(rest, false);
  json body = parse_body(req);
  std::string prefix = body.value("prefix", "");
  if (!body["prefix"].is_null() && !body["prefix"].is_string())
    throw StorageError(400, "400", "InvalidRequest", "prefix must be text");
  // A missing or non-integer value falls back to 100; integers are then clamped, so 0 becomes 1
  // and 5000 becomes 1000.
  long limit = body.contains("limit") && body["limit"].is_number_integer() ? body["limit"].get<long>() : 100;
  long offset =
      body.contains("offset") && body["offset"].is_number_integer() ? body["offset"].get<long>() : 0;
  limit = std::clamp(limit, 1L, 1000L);
  offset = std::max(0L, offset);
  std::string search =
      body.contains("search") && body["search"].is_string() ? body["search"].get<std::string>() : "";
  bool desc =
      body.contains("sortBy") && body["sortBy"].is_object() && body["sortBy"].value("order", "asc") == "desc";
  // The added slash keeps siblings out: "a" becomes "a/", which matches "a/x" but not "ab". An
  // empty prefix stays empty and lists the top level.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::string like;
  for (char c : prefix) {
    // Escapes LIKE's own characters so the prefix matches literally: "my_dir/" becomes "my\_dir/"
    // and doesn't match "myXdir/".
    if (c == '%' || c == '_' || c == '\\') like += '\\';
    like += c;
  }
  auto lease = app.api.acquire();
  auto r = lease->run_as(
      who.role, who.claims_text,
      {{"select coalesce(json_agg(json_build_object('name', name, 'id', id, 'updated_at', updated_at, "
        "'created_at', "
        "created_at, 'last_accessed_at', last_accessed_at, 'metadata', metadata) order by name), '[]')::text "
        "from storage.objects where bucket_id = $1 and name like $2 escape '\\'",
        {bucket, like + "%"}}});
  json rows = stored_json(r[0].get(0, 0));
  std::vector<json> entries;
  std::string last_folder;
  for (auto& row : rows) {
    // With prefix "a/", the rows a/x/1, a/x/2 and a/y.txt leave "x/1", "x/2" and "y.txt", which
    // become one folder x and one file y.txt.
    std::string rest_name = row["name"].get<std::string>().substr(prefix.size());
    auto slash = rest_name.find('/');
    if (slash != std::string::npos) {
      std::string folder = rest_name.substr(0, slash);
      // Comparing with just the previous folder relies on the query's order by name to bring a
      // folder's rows together. The folder is remembered before the search test, so one that fails
      // it is not tested again for its next row.
      if (folder == last_folder) continue;
      last_folder = folder;
      if (!search.empty() && folder.find(search) == std::string::npos) continue;
      entries.push_back({{"name", folder},
                         {"id", nullptr},
                         {"updated_at", nullptr},
                         {"created_at", nullptr},
                         {"last_accessed_at", nullptr},
                         {"metadata", nullptr}});
    } else {
      if (!search.empty() && rest_name.find(search) == std::string::npos) continue;
      row["name"] = rest_name;
      entries.push_back(row);
    }
  }
  // Sorts again because names have lost their prefix and folders mix with files. The comparison is
  // by bytes, and only the direction is taken from sortBy.
  std::stable_sort(entries.begin(), entries.end(), [&](const json& a, const json& b) {
    return desc ? a["name"].get<std::string>() > b["name"].get<std::string>()
                : a["name"].get<std::string>() < b["name"].get<std::string>();
  });
  json out = json::array();
  // Paging has to follow the collapsing, since a folder of many rows counts as one entry; a limit
  // in the SQL would count rows. Offset 200 with limit 100 gives entries 200 to 299, or none past
  // the end.
  for (long i = offset; i < static_cast<long>(entries.size()) && i < offset + limit; ++i)
    out.push_back(entries[static_cast<std::size_t>(i)]);
  return storage_reply(200, out);
}

http::Response remove(App& app, const http::Request& req, const Caller& who, std::string_view rest) {
  auto [bucket, _] = split_bucket(rest, false);
  json body = parse_body(req);
  // The field is called prefixes, but the statement compares whole names: "a" doesn't remove
  // "a/b".
  std::vector<std::string> names = name_list(body, "prefixes");
  auto lease = app.api.acquire();
  auto r = lease->run_as(
      who.role, who.claims_text,
      {{"with d as (delete from storage.objects where bucket_id = $1 and name = any($2::text[]) returning *) "
        "select coalesce(json_agg(json_build_object('bucket_id', bucket_id, 'name', name, 'id', id, 'owner', "
        "owner, "
        "'metadata', metadata, 'created_at', created_at, 'updated_at', updated_at, 'last_accessed_at', "
        "last_accessed_at)), '[]')::text from d",
        {bucket, array_literal(names)}}});
  json removed = stored_json(r[0].get(0, 0));
  // Works from the returned rows, not the requested names, so an object the policies kept from
  // deletion keeps its file too. The error_code form means a file already gone doesn't fail the
  // request.
  for (const auto& row : removed) {
    std::error_code ec;
    fs::remove(object_file(app, row["id"].get<std::string>()), ec);
  }
  return storage_reply(200, removed);
}

}  // namespace

std::optional<http::BodyLimit> storage_upload_limit(App& app, std::string_view method,
                                                    std::string_view path) {
  // The uploads of handle_storage's routes: POST or PUT below /object/, save signing and listing.
  constexpr std::string_view objects = "/object/";
  if ((method != "POST" && method != "PUT") || path.substr(0, objects.size()) != objects) return std::nullopt;
  std::string_view rest = path.substr(objects.size());
  // Only POST is exempt: a PUT below sign/ or list/ still reaches upload in handle_storage.
  if (method == "POST" && (rest.substr(0, 5) == "sign/" || rest.substr(0, 5) == "list/")) return std::nullopt;
  // Boundaries, part headers and the cacheControl field come on top of the file's own bytes.
  constexpr std::size_t multipart_framing = 64 * 1024;
  try {
    auto [bucket_id, name] = split_bucket(rest, true);
    Bucket bucket = find_bucket(app, bucket_id);
    // A negative limit would turn into a huge number when cast to size_t.
    if (!bucket.size_limit || *bucket.size_limit < 0) return std::nullopt;
    // A limit of 5,000,000 bytes gives a cap of 5,065,536, so a file of exactly the allowed size
    // isn't cut off because of its framing. upload still applies the exact limit.
    return http::BodyLimit{static_cast<std::size_t>(*bucket.size_limit) + multipart_framing,
                           error_reply(too_large())};
  } catch (const std::exception&) {
    return std::nullopt;  // a bad name or an unknown bucket: the handler says which, under body_limit
  }
}

http::Response handle_storage(App& app, const http::Request& req, std::string_view path) {
  // Gives what follows the prefix, or nullopt when the path doesn't start with it. A path shorter
  // than the prefix simply compares unequal.
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (path.substr(0, prefix.size()) == prefix) return path.substr(prefix.size());
    return std::nullopt;
  };
  try {
    // Signed URLs are fetched by plain links (an <img>, a download): the token is the only credential.
    if (auto rest = after("/object/sign/"); rest && (req.method == "GET" || req.method == "HEAD"))
      return fetch_signed(app, req, *rest);
    // Resolved after the signed route, which therefore works without a caller.
    Caller who = app.caller(req);
    // The inner block covers the operations themselves, so their database errors are sorted by
    // SQLSTATE, while one raised when resolving the caller goes to the outer handler and answers
    // 503.
    try {
      if (auto rest = after("/object/sign/"); rest && req.method == "POST") return sign(app, req, who, *rest);
      if (auto rest = after("/object/list/"); rest && req.method == "POST") return list(app, req, who, *rest);
      if (auto rest = after("/object/authenticated/"); rest && req.method == "GET") {
        auto [bucket, name] = split_bucket(*rest, true);
        return serve(app, bucket, name, who);
      }
      // Must come after the longer prefixes, since "/object/" matches them all. A method those
      // routes don't take falls through to here, so GET "/object/list/x" is read as object x in
      // bucket "list".
      if (auto rest = after("/object/")) {
        if (req.method == "POST" || req.method == "PUT")
          return upload(app, req, who, *rest, req.method == "PUT");
        if (req.method == "DELETE") return remove(app, req, who, *rest);
        if (req.method == "GET") {
          auto [bucket, name] = split_bucket(*rest, true);
          return serve(app, bucket, name, who);
        }
      }
    } catch (const pg::Error& e) {
      // A StorageError thrown from this handler is caught by the outer block. 42501 is a lack of
      // privilege and class 22 covers bad data values; both pass the database's message on, while
      // other errors get a fixed text.
      if (e.sqlstate == "42501") throw StorageError(403, "403", "Unauthorized", e.what());
      if (e.sqlstate.rfind("22", 0) == 0) throw StorageError(400, "400", "InvalidRequest", e.what());
      throw StorageError(500, "500", "DatabaseError", "database error");
    }
    // Reached when no route took the path and method.
    throw StorageError(404, "404", "not_found", "Not found");
  } catch (const StorageError& e) {
    return error_reply(e);
  } catch (const ApiError& e) {
    return storage_reply(
        e.status,
        {{"statusCode", std::to_string(e.status)}, {"error", "Unauthorized"}, {"message", e.what()}});
  } catch (const pg::Error& e) {
    return storage_reply(
        503, {{"statusCode", "503"}, {"error", "DatabaseError"}, {"message", "database unavailable"}});
  } catch (const nlohmann::json::exception&) {
    // Catches body values of the wrong type that the operations didn't test for themselves.
    return storage_reply(
        400, {{"statusCode", "400"}, {"error", "InvalidRequest"}, {"message", "Invalid JSON value"}});
  }
}

}  // namespace tambry::cloud
