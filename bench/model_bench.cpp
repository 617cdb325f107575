// The mesh build of a model file of side x side vertices, each with its own UV, so that none
// welds with another: the file is imported once, the mesh built in every iteration.
//   build/bench/model_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "../tests/common/GridModel.h"
#include "render/FbxLoader.h"

namespace {

void BuildGridMesh(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string path =
      (std::filesystem::temp_directory_path() / "tessivane_bench_grid.fbx").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Grid(side);
  const bool imported = ImportFbxScene(path);
  std::filesystem::remove(path);
  if (!imported) {
    state.SkipWithError("cannot import the grid");
    return;
  }
  for (auto _ : state) {
    MeshData mesh;
    BuildMeshData(&mesh);
    benchmark::DoNotOptimize(mesh.vertexCount);
  }
  state.counters["vertices"] = side * side;
}
BENCHMARK(BuildGridMesh)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
