/*
 * Gives textures unique serials and inverts affine transforms.
 */
#include "engine/Types.h"

#include <atomic>

#include "engine/Backend.h"

namespace engine {

Texture::Texture() {
  static std::atomic<uint64_t> next{1};
  serial_ = next.fetch_add(1, std::memory_order_relaxed);
}

Affine Affine::inverse() const {
  float det = a * d - b * c;
  // A transform that flattens the plane has no inverse; the result is then the identity.
  if (det == 0) return {};
  float id = 1.0f / det;
  Affine r;
  r.a = d * id;
  r.b = -b * id;
  r.c = -c * id;
  r.d = a * id;
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

}  // namespace engine
