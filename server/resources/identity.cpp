// Who am I, avatars (a preset gallery drawn here and uploaded pictures), product access and the
// release train.
#include <array>
#include <cstdio>

#include "auth/accounts.hpp"
#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "auth/service.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/register.hpp"

namespace corvex::resources {

using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

// Uploads larger than this (2 MiB) are refused with 413 before their type is looked at.
constexpr size_t kMaxAvatarBytes = 2 * 1024 * 1024;
// Path prefix of every gallery picture; the preset list builds its URLs from it, and the preset
// choice accepts only URLs that contain it.
const char* const kPresetPrefix = "/api/v1/avatars/presets/";

// Seeds of the people set; a seed's name is both its file name (seed.svg) and the input of its
// drawing.
const std::array<const char*, 30> kPeopleSeeds = {
    "aurora", "bamboo", "cedar",  "dune",   "ember",  "fjord", "grove",  "harbor", "iris",  "jade",
    "kite",   "lotus",  "maple",  "nova",   "onyx",   "pearl", "quartz", "river",  "sage",  "tide",
    "umber",  "violet", "willow", "xenon",  "yarrow", "zephyr", "amber", "birch",  "coral", "delta"};
// Seeds of the abstract set; a seed's position here decides its drawing style: circles at even
// positions and rotated squares at odd ones.
const std::array<const char*, 30> kAbstractSeeds = {
    "arc",   "bloom", "cube",  "drift", "echo",  "flux",  "glint", "helix", "ion",   "jolt",
    "knot",  "loop",  "mesh",  "node",  "orbit", "prism", "quill", "ray",   "spire", "tess",
    "unit",  "vortex", "wave", "xylem", "yield", "zen",   "axis",  "beam",  "cusp",  "dot"};

// Linear search for an exact match among the seeds; it lets the handlers refuse any file name that
// is not in the gallery.
template <size_t N>
bool in(const std::array<const char*, N>& seeds, const std::string& s) {
  for (const char* x : seeds)
    if (s == x) return true;
  return false;
}

// Builds a colour from the three digest bytes at i, each halved and raised by 64, so every channel
// lies in 64..191: a byte 0xFF gives bf and a byte 0 gives 40. The buffer holds the hash sign, six
// hex digits and the terminator.
std::string color_of(const std::string& digest, size_t i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", uint8_t(digest[i]) / 2 + 64, uint8_t(digest[i + 1]) / 2 + 64,
                uint8_t(digest[i + 2]) / 2 + 64);
  return buf;
}

// Deterministic pictures: the same seed always draws the same avatar.
std::string draw_avatar(const std::string& set, const std::string& seed, size_t index) {
  // The digest of set:seed feeds every colour and shape choice, with byte positions up to 22 read
  // from it; the background, figure and accent colours come from bytes 0, 3 and 6.
  std::string d = crypto::sha256(set + ":" + seed);
  std::string bg = color_of(d, 0), fg = color_of(d, 3), accent = color_of(d, 6);
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">)";
  svg += "<rect width=\"64\" height=\"64\" fill=\"" + bg + "\"/>";
  if (set == "people") {
    // Eye radius 2..4 and, below, a mouth curve depth of 2..5, taken from digest bytes 9 and 10.
    int eye = 2 + uint8_t(d[9]) % 3;
    svg += "<circle cx=\"32\" cy=\"26\" r=\"13\" fill=\"" + fg + "\"/>";
    svg += "<path d=\"M10 64c2-14 11-21 22-21s20 7 22 21z\" fill=\"" + accent + "\"/>";
    svg += "<circle cx=\"27\" cy=\"25\" r=\"" + std::to_string(eye) + "\" fill=\"#1a1d27\"/>";
    svg += "<circle cx=\"37\" cy=\"25\" r=\"" + std::to_string(eye) + "\" fill=\"#1a1d27\"/>";
    svg += "<path d=\"M27 32q5 " + std::to_string(2 + uint8_t(d[10]) % 4) + " 10 0\" stroke=\"#1a1d27\" stroke-width=\"2\" fill=\"none\"/>";
  } else if (index % 2 == 0) {
    // Four overlapping circles with centres in 8..55 and radii in 6..19, alternating the accent
    // and figure colours.
    for (int i = 0; i < 4; ++i) {
      int x = uint8_t(d[11 + i]) % 48 + 8, y = uint8_t(d[15 + i]) % 48 + 8, r = uint8_t(d[19 + i]) % 14 + 6;
      svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"" + std::to_string(r) +
             "\" fill=\"" + (i % 2 ? fg : accent) + "\" fill-opacity=\"0.8\"/>";
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      // Four nested squares, 64, 50, 36 and 22 wide, each centred by its offset (0, 7, 14, 21) and
      // turned 0..89 degrees about the centre.
      int w = 64 - i * 14;
      svg += "<rect x=\"" + std::to_string((64 - w) / 2) + "\" y=\"" + std::to_string((64 - w) / 2) + "\" width=\"" +
             std::to_string(w) + "\" height=\"" + std::to_string(w) + "\" transform=\"rotate(" +
             std::to_string(uint8_t(d[12 + i]) % 90) + " 32 32)\" fill=\"" + (i % 2 ? fg : accent) + "\"/>";
    }
  }
  return svg + "</svg>";
}

// Stored avatar paths are relative; this prefixes the request's base URL, passes full http(s)
// addresses through unchanged, and turns a missing or empty value into an empty string.
std::string absolute(Ctx& ctx, const std::optional<std::string>& path) {
  if (!path || path->empty()) return "";
  if (path->rfind("http://", 0) == 0 || path->rfind("https://", 0) == 0) return *path;
  return ctx.base_url() + *path;
}

// Returns the profile of the signed-in user plus every enterprise they belong to, ordered by
// enterprise creation time and then id. enterpriseName appears only when the current enterprise is
// among those memberships.
json me(Ctx& ctx) {
  auto st = ctx.conn().prepare(
      "SELECT id, username, COALESCE(display_name, username), COALESCE(email, ''), avatar_url, is_admin FROM users "
      "WHERE id = ?");
  st.bind(1, ctx.user());
  if (!st.step()) fail(404, "用户不存在");
  std::string avatar = absolute(ctx, st.get_opt_text(4));
  json out = {{"id", st.get_text(0)},
              {"username", st.get_text(1)},
              {"displayName", st.get_text(2)},
              {"email", st.get_text(3)},
              {"avatarUrl", avatar.empty() ? json(nullptr) : json(avatar)},
              {"isAdmin", st.get_int(5) != 0},
              {"enterpriseId", ctx.ent()},
              {"scopes", ctx.caller.scopes}};
  st.reset();
  json enterprises = json::array();
  auto es = ctx.conn().prepare(
      "SELECT e.id, e.name, m.role FROM memberships m JOIN enterprises e ON e.id = m.enterprise_id WHERE m.user_id = ? "
      "ORDER BY e.created_at, e.id");
  es.bind(1, ctx.user());
  while (es.step()) {
    enterprises.push_back({{"id", es.get_text(0)}, {"name", es.get_text(1)}, {"role", es.get_text(2)}});
    if (es.get_text(0) == ctx.ent()) out["enterpriseName"] = es.get_text(1);
  }
  out["enterprises"] = enterprises;
  return out;
}

// Stores the relative path, not the absolute URL, so me() can rebuild the address from whatever
// base URL the next request has.
void set_avatar(Ctx& ctx, const std::string& path) {
  ctx.tx();
  ctx.conn().prepare("UPDATE users SET avatar_url = ? WHERE id = ?").bind_all(path, ctx.user()).run();
}

}  // namespace

void register_identity(App& app) {
  auto& r = app.router();

  r.add("GET", "/users/me", Access::kUser, [](Ctx& ctx) { return Response::json_body(me(ctx)); });

  // Public list of all 60 gallery pictures as absolute URLs, 30 per set, in seed order.
  r.add("GET", "/avatars/presets", Access::kPublic, [](Ctx& ctx) {
    json people = json::array(), abstract = json::array();
    for (const char* s : kPeopleSeeds) people.push_back(ctx.base_url() + kPresetPrefix + "people/" + s + ".svg");
    for (const char* s : kAbstractSeeds) abstract.push_back(ctx.base_url() + kPresetPrefix + "abstract/" + s + ".svg");
    return Response::json_body({{"people", people}, {"abstract", abstract}});
  });

  // Nothing is stored here: the picture is drawn from its set and seed on each request.
  r.add("GET", "/avatars/presets/:set/:file", Access::kPublic, [](Ctx& ctx) {
    const std::string& set = ctx.param("set");
    std::string file = ctx.param("file");
    // The name needs at least one character before .svg: x.svg passes, but .svg alone does not.
    if (file.size() < 5 || file.substr(file.size() - 4) != ".svg") fail(404, "图片不存在");
    std::string seed = file.substr(0, file.size() - 4);
    size_t index = 0;
    // People seeds keep index 0, which draw_avatar ignores for that set; an abstract seed's index
    // is its position in kAbstractSeeds.
    if (set == "people" && in(kPeopleSeeds, seed)) {
    } else if (set == "abstract" && in(kAbstractSeeds, seed)) {
      for (size_t i = 0; i < kAbstractSeeds.size(); ++i)
        if (seed == kAbstractSeeds[i]) index = i;
    } else {
      fail(404, "图片不存在");
    }
    Response res;
    res.body = draw_avatar(set, seed, index);
    res.content_type = "image/svg+xml";
    res.headers.emplace_back("Cache-Control", "public, max-age=86400");
    // The policy allows nothing in the returned SVG except inline styles.
    res.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    return res;
  });

  r.add("POST", "/users/me/avatar/preset", Access::kUser, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    auto it = body.find("presetUrl");
    if (it == body.end() || !it->is_string()) fail(400, "缺少必填字段: presetUrl");
    std::string url = it->get<std::string>();
    // Only pictures of our own gallery: the address is shown to others and must not point elsewhere.
    auto pos = url.find(kPresetPrefix);
    if (pos == std::string::npos) fail(400, "只能选择画廊中的头像");
    // Anything before the prefix, host included, is dropped so that only the gallery path is kept:
    // a URL ending in /presets/people/jade.svg?v=2 is stored as the path up to .svg.
    std::string path = url.substr(pos);
    auto q = path.find_first_of("?#");
    if (q != std::string::npos) path = path.substr(0, q);
    // Exactly two segments must remain after the prefix, a known set and a known seed file; deeper
    // paths and other seeds are refused with 400.
    auto parts = split(path.substr(std::string(kPresetPrefix).size()), '/');
    if (parts.size() != 2 || parts[1].size() < 5 || parts[1].substr(parts[1].size() - 4) != ".svg")
      fail(400, "只能选择画廊中的头像");
    std::string seed = parts[1].substr(0, parts[1].size() - 4);
    if (!((parts[0] == "people" && in(kPeopleSeeds, seed)) || (parts[0] == "abstract" && in(kAbstractSeeds, seed))))
      fail(400, "只能选择画廊中的头像");
    set_avatar(ctx, path);
    return Response::json_body({{"avatarUrl", ctx.base_url() + path}});
  });

  // Replaces the user's uploaded picture: the bytes go into avatars under a fresh random id, and
  // users.avatar_url points at its download path.
  r.add("POST", "/users/me/avatar", Access::kUser, [](Ctx& ctx) {
    const http::UploadedFile* f = ctx.req.file("file");
    if (!f) fail(400, "缺少上传文件: file");
    if (f->content.size() > kMaxAvatarBytes) fail(413, "头像图片不能超过 2MB");
    std::string mime;
    const std::string& c = f->content;
    // The type comes only from the leading bytes, either the PNG signature or the JPEG marker
    // bytes FF D8 FF; any other content is refused.
    if (c.size() >= 8 && c.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) mime = "image/png";
    else if (c.size() >= 3 && uint8_t(c[0]) == 0xFF && uint8_t(c[1]) == 0xD8 && uint8_t(c[2]) == 0xFF) mime = "image/jpeg";
    else fail(400, "只支持 PNG 或 JPEG 图片");
    std::string id = crypto::random_hex(16);
    ctx.tx();
    // One uploaded picture per user: the previous one is no longer shown anywhere.
    ctx.conn().prepare("DELETE FROM avatars WHERE user_id = ?").bind(1, ctx.user()).run();
    ctx.conn()
        .prepare("INSERT INTO avatars(id, user_id, mime, data, created_at) VALUES(?,?,?,?,?)")
        .bind_all(id, ctx.user(), mime)
        .bind_blob(4, c)
        .bind(5, format_iso_utc(ctx.now_ms()))
        .run();
    std::string path = "/api/v1/avatars/uploads/" + id;
    set_avatar(ctx, path);
    return Response::json_body({{"avatarUrl", ctx.base_url() + path}});
  });

  // Served publicly by id, with the MIME type recorded at upload and a one-day cache.
  r.add("GET", "/avatars/uploads/:id", Access::kPublic, [](Ctx& ctx) {
    auto st = ctx.conn().prepare("SELECT mime, data FROM avatars WHERE id = ?");
    st.bind(1, ctx.param("id"));
    if (!st.step()) fail(404, "图片不存在");
    Response res;
    res.content_type = st.get_text(0);
    res.body = st.get_blob(1);
    res.headers.emplace_back("Cache-Control", "public, max-age=86400");
    return res;
  });

  // A refusal is a 403 whose body still carries productId and authorized false, rather than the
  // error that fail would produce.
  r.add("GET", "/platform/products/:productId/access", Access::kUser, [](Ctx& ctx) {
    const std::string& product = ctx.param("productId");
    if (!auth::AuthService::may_use_product(ctx.conn(), ctx.user(), product))
      return Response::json_body({{"message", "当前账号未获授权使用此应用"}, {"productId", product}, {"authorized", false}},
                                 403);
    return Response::json_body({{"productId", product}, {"authorized", true}});
  });

  r.add("GET", "/platform/release-train/current", Access::kUser, [](Ctx& ctx) {
    // The channel defaults to stable; an unknown channel simply finds no rows.
    std::string channel = ctx.req.query_value("channel").value_or("stable");
    json components = json::array();
    auto st = ctx.conn().prepare(
        "SELECT component, component_type, version, min_version, enforcement FROM release_components WHERE channel = ? "
        "ORDER BY component");
    st.bind(1, channel);
    while (st.step()) {
      json c = {{"component", st.get_text(0)}, {"componentType", st.get_text(1)}, {"version", st.get_text(2)},
                {"enforcement", st.get_text(4)}};
      // minVersion is left out when the column is NULL rather than sent as null.
      if (!st.is_null(3)) c["minVersion"] = st.get_text(3);
      components.push_back(c);
    }
    if (components.empty()) {
      // Nothing published: the train carries this build, so every client counts as up to date.
      components.push_back({{"component", "supply"}, {"componentType", "app"}, {"version", CORVEX_VERSION},
                            {"enforcement", "optional"}});
      components.push_back({{"component", "suite-server"}, {"componentType", "service"}, {"version", CORVEX_VERSION},
                            {"enforcement", "optional"}});
    }
    return Response::json_body({{"train", channel}, {"components", components}});
  });

  // Administrators add colleagues to their own enterprise (and tests create their users here).
  r.add("POST", "/admin/users", Access::kUser, [](Ctx& ctx) {
    // Admin rights are read fresh from the store for this user, not taken from the caller's
    // scopes.
    auto scopes = ctx.app.auth().scopes_of(ctx.conn(), ctx.user());
    if (std::find(scopes.begin(), scopes.end(), auth::kAdminScope) == scopes.end()) fail(403, "需要管理员权限");
    const json& body = ctx.object_body();
    // A missing or non-text field reads as an empty string.
    auto text = [&](const char* k) {
      auto it = body.find(k);
      return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (text("username").empty() || text("password").empty()) fail(400, "缺少必填字段: username, password");
    // The role defaults to reader and must be a known role; the error message lists the known
    // ones.
    std::string role = text("role").empty() ? "reader" : text("role");
    if (!perm::find_role(role)) fail(400, "未知角色「" + role + "」，可选: " + perm::role_names());
    ctx.tx();
    auto who = auth::create_user(ctx.conn(), ctx.ent(), text("username"), text("displayName"), text("email"),
                                 text("password"), false, ctx.now_ms(), ctx.app.config().password_iterations);
    // The new user is created in the caller's enterprise; a failure keeps its own status and
    // message.
    if (!who) fail(who.error().status, who.error().message);
    if (auto r = accounts::set_role(ctx.conn(), ctx.ent(), who->user_id, role); !r) fail(r.error().status, r.error().message);
    // Product grants are optional, and entries that are not text are skipped.
    if (body.contains("products") && body["products"].is_array())
      for (const auto& p : body["products"])
        if (p.is_string()) auth::grant_product(ctx.conn(), who->user_id, p.get<std::string>());
    // Responds 201 with the trimmed username and the role that was assigned.
    return Response::json_body({{"id", who->user_id}, {"username", trim(text("username"))}, {"enterpriseId", ctx.ent()},
                                {"role", role}},
                               201);
  });
}

}  // namespace corvex::resources
