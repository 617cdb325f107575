layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 matWorldViewProj; /* row vectors: v * M */
out vec4 vColour;
void main() {
  gl_Position = vec4(aPosition, 1.0) * matWorldViewProj;
  vColour = aColour;
}
