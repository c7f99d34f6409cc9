#include "engine/Types.h"

namespace engine {

Affine Affine::inverse() const {
  float det = a * d - b * c;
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
