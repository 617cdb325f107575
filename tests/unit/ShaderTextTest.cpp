// Shader source text: comments, uniform declarations and entry points as the compiler front end
// and the recording backend read them, including texts far longer than any real shader.
#include <fstream>

#include "RenderTestSupport.h"
#include "platform/d3d9/ShaderText.h"
#include "platform/d3d9/d3dx9.h"

namespace {

// Three of the tests run tables of strings through WithoutComments, UniformNames and
// DefinesVoidFunction and need no device. The fixture test takes the longer path: it writes a
// shader to a temporary file, compiles it through D3DX and sets a constant through the returned
// table, which takes the device that RecordingDeviceFixture creates. Failure messages or traces
// carry the row's text or name, so a failing row can be told from its neighbours.
TEST(ShaderText, CommentsBecomeOneSpaceEach) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // Whichever comment opens first wins, so a block opener inside a line comment is plain text. A
  // line comment stops short of its newline: in the first row the space after a stays, one more
  // stands for the comment, and the newline and d follow. A block that is never closed stays as
  // text.
  const Case cases[] = {
      {"a // b /* c\nd", "a  \nd"},
      {"a /* b // c\n */d", "a  d"},
      {"a /* b */ /* c */d", "a    d"},
      {"a /* never closed // x\nb", "a /* never closed  \nb"},
      {"a/", "a/"},
      {"//", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutComments(c.source), c.expected) << c.source;
}

TEST(ShaderText, UniformNamesAreReadFromEveryDeclaration) {
  using Names = std::set<std::string>;
  struct Case {
    const char* text;
    Names expected;
  };
  // The word uniform must stand alone, and the declaration must reach its semicolon. An
  // initialiser drops only its own name, so the row with vec4(1.0) still yields b.
  const Case cases[] = {
      {"uniform vec4 tcOffsets[4], tint;\nuniform mat4 m;", {"tcOffsets", "tint", "m"}},
      {"uniform highp float a; uniform lowp\nvec2 b [ 2 ] ;", {"a", "b"}},
      {"uniform highp a;", {"a"}},  // a type that looks like a precision
      {"uniform Block { vec4 inside; } block;", {}},
      {"uniform vec4 a = vec4(1.0), b;", {"b"}},
      {"myuniform vec4 a; uniformvec4 b; uniform vec4;", {}},
      {"} uniform vec4 after;", {"after"}},
      {"uniform vec4 unfinished", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(UniformNames(c.text), c.expected) << c.text;
}

TEST(ShaderText, VoidFunctionsAreFoundByName) {
  struct Case {
    const char* text;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"void DownSample() {}", "DownSample", true},
      {"void\n  DownSample\t(void) {}", "DownSample", true},
      {"void DownSampleTwice() {}", "DownSample", false},
      {"avoid DownSample() {}", "DownSample", false},
      {"float DownSample() {}", "DownSample", false},
      {"void main() {}", "ma(in", false},  // not a name
      {"void main() {}", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefinesVoidFunction(c.text, c.name), c.expected) << c.text << " / " << c.name;
}

using ShaderFiles = RecordingDeviceFixture;

// A 60 KB block comment, a 30 KB line comment or 60 KB of white space in a declaration once took
// the stack down, one recursion per character.
TEST_F(ShaderFiles, AShaderFileWithVeryLongCommentsCompilesWithItsConstants) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"block comment", "/*" + std::string(60000, 'x') + "*/\n"},
      {"line comment", "//" + std::string(30000, 'x') + "\n"},
      {"white space", "uniform" + std::string(60000, ' ') + "float spaced;\nvoid" +
                          std::string(60000, '\n') + "Unused() {}\n"},
      {"many never closed",
       [] {
         std::string opened;
         // Each opener lacks an end, so a search to the end of the text from every one would read
         // some 600 million characters (20000 openers, 30000 characters on average).
         for (int i = 0; i < 20000; ++i) opened += "/* ";
         return opened;
       }()},
  };
  std::string file = ::testing::TempDir() + "long_comment.psh";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the compiler opens it.
    std::ofstream(file, std::ios::trunc) << "uniform vec4 tint;\nout vec4 outColour;\n"
                                         << "void FinalPass() { outColour = tint; }\n"
                                         << c.text;
    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXCompileShaderFromFileA(file.c_str(), nullptr, nullptr, "FinalPass", "ps_2_0", 0,
                                         &code, nullptr, &table),
              D3D_OK);
    D3DXVECTOR4 tint(1, 1, 1, 1);
    // Success here shows that the long text after FinalPass did not hide the uniform declared
    // before it.
    EXPECT_EQ(table->SetVector(device, "tint", &tint), D3D_OK);
    code->Release();
    table->Release();
  }
  std::remove(file.c_str());
}

}  // namespace
