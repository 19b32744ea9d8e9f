/*
 * Stores a run's samples and block means in an HDF5 file that is built under a temporary name and
 * handed to replace_file_with to take its final place. write_series_file creates and closes the
 * file, and write_contents fills it in between: root attributes first, then the two groups. The
 * small helpers report failure by false or a negative id, the first failure stops the writing, and
 * one reason travels back through *why. Library objects are held in scoped handles, so they are
 * closed before the file is.
 */
#include "summary/series_file.h"

#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "analysis/gamma_method.h"
#include "summary/replace_file.h"

namespace cgpotts {
namespace {

// An HDF5 handle closed at the end of its scope.
class Handle {
 public:
  // Takes ownership of id, even a negative one from a failed call, so a creation call can be
  // wrapped directly and tested with ok(). The close function must fit the kind of object.
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// The one type describes both the stored value and the memory at value, so numbers are kept in the
// machine's native form, unlike the datasets.
bool attribute(hid_t at, const char* name, hid_t type, const void* value) {
  Handle space(H5Screate(H5S_SCALAR), H5Sclose);
  if (!space.ok()) return false;
  Handle a(H5Acreate2(at, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  return a.ok() && H5Awrite(a.get(), type, value) >= 0;
}

bool int_attribute(hid_t at, const char* name, long long v) { return attribute(at, name, H5T_NATIVE_LLONG, &v); }
bool double_attribute(hid_t at, const char* name, double v) { return attribute(at, name, H5T_NATIVE_DOUBLE, &v); }

bool text_attribute(hid_t at, const char* name, const std::string& text) {
  Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
  // The size counts the closing null: "cgpotts-series" has 14 characters and takes 15 bytes. It
  // also keeps the size above 0 for an empty text, as HDF5 requires.
  if (!type.ok() || H5Tset_size(type.get(), text.size() + 1) < 0 || H5Tset_strpad(type.get(), H5T_STR_NULLTERM) < 0)
    return false;
  return attribute(at, name, type.get(), text.c_str());
}

// Objects without modification times: the same run gives the same bytes.
hid_t untimed(hid_t property_class) {
  // The caller owns the returned list. If the setting fails, the list is closed here and -1
  // returned, which Handle reports as not ok.
  const hid_t p = H5Pcreate(property_class);
  if (p >= 0 && H5Pset_obj_track_times(p, 0) < 0) {
    H5Pclose(p);
    return -1;
  }
  return p;
}

// Returns a bare id that the caller must close with H5Gclose; the property list is no longer
// needed once the group exists.
hid_t make_group(hid_t file, const char* name) {
  Handle gcpl(untimed(H5P_GROUP_CREATE), H5Pclose);
  if (!gcpl.ok()) return -1;
  return H5Gcreate2(file, name, H5P_DEFAULT, gcpl.get(), H5P_DEFAULT);
}

bool dataset(hid_t group, const char* name, const double* values, std::size_t count, int row) {
  const hsize_t dims[1] = {static_cast<hsize_t>(count)};
  Handle space(H5Screate_simple(1, dims, nullptr), H5Sclose);
  Handle dcpl(untimed(H5P_DATASET_CREATE), H5Pclose);
  if (!space.ok() || !dcpl.ok()) return false;
  // The stored type is fixed as little-endian and the library converts from native doubles on
  // writing, so the data do not depend on the machine.
  Handle d(H5Dcreate2(group, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
  if (!d.ok()) return false;
  // With no values the dataset is still created, with length 0, and the write is skipped, as
  // values may then be null.
  if (count > 0 && H5Dwrite(d.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) < 0) return false;
  return int_attribute(d.get(), "row", row);
}

bool write_contents(hid_t file, const RunRecord& run, std::string* why) {
  const Params& p = run.par;
  const hid_t root = file;
  bool ok = text_attribute(root, "format", kSeriesFormat) && int_attribute(root, "version", kSeriesVersion) &&
            int_attribute(root, "L", p.l) && double_attribute(root, "q", p.q) &&
            int_attribute(root, "Ntoss", p.ntoss) && int_attribute(root, "Nsamp", p.nsamp) &&
            int_attribute(root, "nw", p.nw) && int_attribute(root, "Seed", p.seed) &&
            int_attribute(root, "NBlck", p.nblck) && int_attribute(root, "V", p.v) &&
            double_attribute(root, "pb", p.pb) && double_attribute(root, "fpb", p.fpb) &&
            int_attribute(root, "samples", run.series.totsamp) &&
            text_attribute(root, "tau_convention", kTauConvention);
  if (!ok) {
    *why = "cannot write its attributes";
    return false;
  }
  const auto n = static_cast<std::size_t>(run.series.totsamp);
  {
    Handle g(make_group(file, "series"), H5Gclose);
    ok = g.ok();
    for (int c = 1; c <= kSeries && ok; ++c)
      ok = dataset(g.get(), kSeriesNames[c], run.series.column(c), n, kSeriesRow[c]);
    // The fifth recorded observable is 0 in every sample (its block means
    // say so) and is not kept in memory.
    for (std::int32_t j = 1; j <= p.nblck && ok; ++j)
      if (run.blocks.obs(kAltFraction, j) != 0.0) {
        *why = "the alt_fraction series is not 0 in every sample and was not kept";
        // Returning at once keeps this reason from being replaced by the general one at the end;
        // the group is closed by its handle.
        return false;
      }
    if (ok) {
      const std::vector<double> zeros(n, 0.0);
      // The name comes from the table's rows, because this observable is not among the kSeries
      // columns.
      ok = dataset(g.get(), kRowNames[kAltFraction], zeros.data(), n, kAltFraction);
    }
  }
  if (ok) {
    Handle g(make_group(file, "block_means"), H5Gclose);
    ok = g.ok();
    // The max keeps a negative block count from turning into a huge unsigned size. The buffer
    // serves every row, each of which overwrites all of it.
    std::vector<double> means(static_cast<std::size_t>(std::max<std::int32_t>(p.nblck, 0)));
    for (int r = 1; r <= kObservables && ok; ++r) {
      for (std::int32_t j = 1; j <= p.nblck; ++j) means[static_cast<std::size_t>(j - 1)] = run.blocks.obs(r, j);
      ok = dataset(g.get(), kRowNames[r], means.data(), means.size(), r);
    }
  }
  if (!ok) *why = "cannot write its datasets";
  return ok;
}

}  // namespace

bool write_series_file(const RunRecord& run, const std::string& path, std::string* err) {
  return replace_file_with(
      path,
      [&](const std::string& tmp, std::string* why) {
        // The file is made here first, so that a failure has its system reason.
        const int fd = create_temporary(tmp, why);
        if (fd < 0) return false;
        // Only the descriptor is given up; the empty file stays, and the library opens it by name.
        close(fd);
        // The library's own report of a failure would not be one line.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        // H5F_ACC_TRUNC is needed because the file already exists, which H5F_ACC_EXCL would
        // refuse.
        const hid_t file = H5Fcreate(tmp.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        if (file < 0) {
          *why = "the HDF5 library cannot create '" + tmp + "'";
          return false;
        }
        bool ok = write_contents(file, run, why);
        // The close stands first in the condition so that it runs even after a failed write; with
        // ok first it would be skipped. Buffered data may reach the disk only now, so a failure
        // here counts, but it does not replace an earlier reason.
        if (H5Fclose(file) < 0 && ok) {
          *why = "cannot close '" + tmp + "' (the disk may be full)";
          ok = false;
        }
        return ok;
      },
      err);
}

}  // namespace cgpotts
