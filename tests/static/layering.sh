#!/usr/bin/env bash
# The layers' include rules, which the build alone cannot enforce (the libraries' headers sit on
# the system include path): the game's code (src/main.cpp, engine, render, game) includes none of
# the platform libraries and, of the platform layer, only the seam headers; the platform layer
# includes nothing of the game; no header of the game includes, through any chain, itself; and
# the particle base and the device accessor stand in no loop of modules (a header with its .cpp).
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
game=(src/main.cpp src/engine src/render src/game)

libraries='#include *[<"](SDL|GL/|EGL/|KHR/|assimp/|sndfile|X11/)'
if grep -rnE "$libraries" "${game[@]}"; then
  echo "layering: the lines above include a platform library outside src/platform" >&2
  status=1
fi

seams='platform/(Backends|ContentFile|Fatal|Path|Report)\.h|platform/d3d9/d3dx?9\.h|platform/fbx/fbx\.h|platform/sound/sound\.h|platform/win32/win32\.h'
if grep -rnE '#include "platform/' "${game[@]}" | grep -vE "\"($seams)\""; then
  echo "layering: the lines above include a platform backend; the game sees only the seams" >&2
  status=1
fi

if grep -rnE '#include "(engine|render|game)/' src/platform; then
  echo "layering: the lines above include the game from the platform layer" >&2
  status=1
fi

python3 - <<'PY' || status=1
import os, re, sys
graph = {}
for folder, _, files in os.walk("src"):
    for name in files:
        if name.endswith(".h"):
            path = os.path.join(folder, name)
            text = open(path, encoding="utf-8").read()
            graph[os.path.relpath(path, "src")] = re.findall(r'#include "([^"]+\.h)"', text)
state = {}
def visit(node, chain):
    state[node] = "open"
    for nxt in graph.get(node, ()):
        if state.get(nxt) == "open":
            sys.exit("layering: headers include each other: " + " -> ".join(chain + [nxt]))
        if nxt in graph and nxt not in state:
            visit(nxt, chain + [nxt])
    state[node] = "done"
for node in sorted(graph):
    if node not in state:
        visit(node, [node])
PY

# A module is a header with the .cpp of the same name; it depends on every header either includes.
python3 - <<'PY' || status=1
import os, re, sys
needs = {}
for folder, _, files in os.walk("src"):
    for name in files:
        if name.endswith((".h", ".cpp")):
            path = os.path.join(folder, name)
            module = os.path.splitext(os.path.relpath(path, "src"))[0]
            text = open(path, encoding="utf-8").read()
            found = {h[:-2] for h in re.findall(r'#include "([^"]+\.h)"', text)}
            needs.setdefault(module, set()).update(found - {module})
def reaches(start, goal):
    seen, todo = set(), [start]
    while todo:
        module = todo.pop()
        for nxt in needs.get(module, ()):
            if nxt == goal:
                return True
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return False
for module in ("game/particles/PSystem", "render/RenderDevice"):
    if reaches(module, module):
        sys.exit("layering: " + module + " is in a loop of modules")
PY
exit $status
