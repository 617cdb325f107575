// Glow pass, vertex stage: one point sprite per particle, sized by its distance to the eye so
// that near particles are larger.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in float inSize;
layout(location = 4) in float inSecond;  // texture coordinate set 1: 1.0 for every system

uniform mat4 matWorldViewProj;
uniform vec3 eyePos;
uniform float viewportHeight;  // the back buffer's width, 800

out vec4 vColour;
out float vCrop;  // the share of the particle image the sprite shows, about its centre
flat out float vDark;  // light the sprite takes away at its centre (GlowMap.psh)
flat out float vShadow;  // light taken away where the image covers without shining

// Screen size = size * viewportHeight / distance * kSizeScale. The particle images are soft
// glows whose bright core is a fraction of the sprite, and the bloom adds the wide halo.
const float kSizeScale = 0.12;
// Sprites below this many pixels shimmer as they move: they are drawn at this size with their
// light scaled down by the area they lost.
const float kMinSize = 2.0;
const float kMaxSize = 128.0;
// The particle images hold little light beyond 0.6 of their radius (GlowMap.psh ends them
// there), so the sprite is drawn that much smaller and shows only the middle of the image: close
// to nine tenths of the light on 36 % of the pixels. The pixels are most of the glow pass's cost:
// cropped at 0.8 of the radius, the heaviest frame's glow pass took about 1.3 times as long, for
// a picture hard to tell apart. The bloom adds the wide halo either way.
const float kCrop = 0.6;
// Sprites of point size 80, the level select's stars and the only ones that large (18 at most),
// show their whole picture: planet.png holds it inside the crop at 4/9 of its size, so these
// sprites are drawn 9/4 as large.
const float kWholePictureSize = 60.0;
const float kWholePictureScale = 9.0 / 4.0;
// Particles whose brightest channel is below kDarkColour (the black of a black hole's cloud)
// swallow light: each takes up to kDarkLight from the data target, smoothly less toward its
// sprite's edge, also from what is drawn after it, so that a black hole's cloud is a dark well
// that streams and stars vanish into. Their sprites are cropped at kDarkCrop: five eighths of a
// hole's particles are dark, the holes are most of a heavy level's glow pixels, and the smaller
// dark sprites pay for what the glow shader now computes (without them the heaviest frame's glow
// pass took about 1.13 times as long as before black holes swallowed light).
const float kDarkColour = 0.2;
const float kDarkLight = 4.0;
const float kDarkCrop = 0.5;
// Where an image covers without shining (rgb below alpha: the ring of star.png), the sprite
// takes kShadowLight times the difference, enough to darken a dense stream below it, so that a
// star on the play field stays visible in a stream. Only sprites larger than kShadowMin pixels
// do, fully from kShadowFull: the stars on the play field, not the distant sky.
const float kShadowLight = 20.0;
const float kShadowMin = 16.0;
const float kShadowFull = 24.0;

void main() {
  gl_Position = vec4(inPosition, 1.0) * matWorldViewProj;
  float distance = max(length(inPosition - eyePos), 1.0);
  float size = inSize * inSecond * viewportHeight / distance * kSizeScale;
  float shown = clamp(size, kMinSize, kMaxSize);
  float energy = min(1.0, (size * size) / (shown * shown));
  if (inSize > kWholePictureSize) shown *= kWholePictureScale;
  float brightest = max(max(inColour.r, inColour.g), inColour.b);
  float dark = 1.0 - smoothstep(0.0, kDarkColour, brightest);
  float cropped = max(shown * mix(kCrop, kDarkCrop, dark), kMinSize);
  gl_PointSize = cropped;
  vCrop = cropped / shown;
  vColour = vec4(inColour.rgb * energy, inColour.a);
  vDark = kDarkLight * dark * energy;
  vShadow = kShadowLight * smoothstep(kShadowMin, kShadowFull, shown) * energy;
}
