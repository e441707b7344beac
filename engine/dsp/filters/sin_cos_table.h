// One period of cosine and sine, shared by every table-driven frequency shifter.
#pragma once

#include <cstdint>
#include <memory>

class CSinCosTable {
public:
    static constexpr int32_t kCount = 16384;
    static constexpr int32_t kLog2Count = 14;

    // Entry i of each table holds cos or sin of 2 pi i / 16384, the angle formed in extended
    // precision and the result rounded once to double.
    CSinCosTable();
    virtual ~CSinCosTable();
    CSinCosTable(const CSinCosTable&) = delete;
    CSinCosTable& operator=(const CSinCosTable&) = delete;

    int32_t GetCount() const { return kCount; }
    const double* GetCos() const { return cosTable_.get(); }
    const double* GetSin() const { return sinTable_.get(); }

private:
    std::unique_ptr<double[]> cosTable_;
    std::unique_ptr<double[]> sinTable_;
};
