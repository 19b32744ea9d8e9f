// The run folder's name: written from the parameters, read back, compared.
#include <gtest/gtest.h>

#include "rundir/folder_name.h"

namespace cgpotts::rundir {
namespace {

Params params(std::int32_t l, double q, std::int32_t seed) {
  Params p;
  p.l = l;
  p.q = q;
  p.ntoss = 2;
  p.nsamp = 50;
  p.nw = 3;
  p.seed = seed;
  p.nblck = 4;
  return p;
}

TEST(FolderName, EncodesWhatVariesAndDecodesItBack) {
  KnownParams stated = known_params(params(16, 2, 7));
  EXPECT_EQ(encode_folder_name(stated), "L16_q2_Seed7_Ntoss2_Nsamp50_nw3_NBlck4");
  stated.q = 2.5;
  stated.ntoss.reset();
  stated.nsamp.reset();
  stated.nblck.reset();
  EXPECT_EQ(encode_folder_name(stated), "L16_q2.5_Seed7_nw3");
  stated.nw.reset();
  EXPECT_EQ(encode_folder_name(stated), "L16_q2.5_Seed7");
  const auto n = decode_folder_name("some/where/L16_q2.5_Seed7_nw3");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->l, 16);
  EXPECT_EQ(n->q, 2.5);
  EXPECT_EQ(n->seed, 7);
  EXPECT_EQ(n->nw, 3);
  EXPECT_FALSE(n->ntoss || n->nsamp || n->nblck);
  // Every name made reads back as the values it states.
  for (const std::string name :
       {"L16_q2_Seed7_Ntoss2_Nsamp50_nw3_NBlck4", "L8_q0.1_Seed-3_NBlck9", "L4_q2_Seed1_nw2"}) {
    const auto back = decode_folder_name(name);
    ASSERT_TRUE(back) << name;
    EXPECT_EQ(encode_folder_name(*back), name);
  }
  for (const char* other :
       {"run1", "L16_q2", "L16_q2_Seed", "L16_qx_Seed1", "L16_q2_Seed1_nw", "L16_q2_Seed1_K4", "L16_q2_Seed1x",
        "L99999999999999999999_q2_Seed1", "L16_q2_Seed1_Seed2", "L16_Seed1_q2", "q2_L16_Seed1"})
    EXPECT_FALSE(decode_folder_name(other)) << other;
}

TEST(FolderName, MismatchNamesEveryDifferingParameter) {
  KnownParams run = known_params(params(16, 2, 7));
  EXPECT_EQ(folder_name_mismatch("L16_q2_Seed7_nw3", run), "");
  EXPECT_EQ(folder_name_mismatch("hand-made", run), "");
  EXPECT_EQ(folder_name_mismatch("L8_q3_Seed7_nw1", run),
            "L 8 in the name, 16, nw 1 in the name, 3, q 3 in the name, 2");
  EXPECT_EQ(folder_name_mismatch("L16_q2.0000001_Seed8_Ntoss1_Nsamp5_NBlck3", run),
            "NBlck 3 in the name, 4, Nsamp 5 in the name, 50, Ntoss 1 in the name, 2, Seed 8 in the name, 7");
  EXPECT_EQ(folder_name_mismatch("L4294967312_q2_Seed7", run), "L 4294967312 in the name, 16");
  // What the run does not know is not compared.
  run.nblck.reset();
  EXPECT_EQ(folder_name_mismatch("L16_q2_Seed7_NBlck9", run), "");
}

}  // namespace
}  // namespace cgpotts::rundir
