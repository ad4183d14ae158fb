#pragma once
// Triangle collision models for ray picking: triangles are added in model space, finalize builds an AABB tree
// over them, and rays are cast in world space through the model's transform.

#include <cstdint>
#include <vector>

class CollisionModel3D {
public:
    // A static model ignores setTransform and stays in model space.
    explicit CollisionModel3D(bool isStatic = false);

    // Reserves room for the triangles to come; adding more than this still works.
    void setTriangleNumber(int count);
    // Ignored once the model is finalized.
    void addTriangle(const float a[3], const float b[3], const float c[3]);
    void addTriangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);
    // Builds the tree; rays hit nothing before this.
    void finalize();

    // Model to world, 16 floats row by row in the row-vector convention (translation in the last row).
    // The matrix is taken as affine: its last column is not read.
    void setTransform(const float matrix[16]);

    // Casts origin + t * direction for segMin <= t <= segMax (t in units of the direction's length, in world
    // space). closest finds the nearest hit; otherwise any hit in the range ends the search. Returns whether a
    // triangle was hit; a miss forgets the previous hit.
    bool rayCollision(const float origin[3], const float direction[3], bool closest = false, float segMin = 0.0f,
                      float segMax = 3.4e38f);

    // The last hit; false when the last ray missed. The point is in world space unless modelSpace is set.
    bool getCollisionPoint(float point[3], bool modelSpace = false) const;
    // Index (in the order added) of the triangle the last ray hit, -1 after a miss.
    int getTriangleIndex() const { return hitTriangle_; }
    // Ray parameter t of the last hit.
    float getCollisionDistance() const { return hitDistance_; }

    int getTriangleCount() const { return static_cast<int>(triangles_.size()); }
    bool isFinalized() const { return finalized_; }

private:
    struct Triangle {
        float a[3], b[3], c[3];
    };
    struct Node {
        float lo[3], hi[3];
        // Leaf: first entry in order_ and the count; inner: the right child, the left one follows at index + 1.
        std::uint32_t firstOrRight;
        std::uint32_t count; // 0 for an inner node
    };

    std::uint32_t Build(std::uint32_t begin, std::uint32_t end, std::vector<float>& centres, int depth);

    bool static_;
    bool finalized_ = false;
    std::vector<Triangle> triangles_;
    std::vector<std::uint32_t> order_; // triangle indices, grouped by leaf
    std::vector<Node> nodes_;
    float transform_[16];
    float inverse_[16];
    bool invertible_ = true;

    int hitTriangle_ = -1;
    float hitDistance_ = 0.0f;
    float hitModel_[3] = {0.0f, 0.0f, 0.0f};
    float hitWorld_[3] = {0.0f, 0.0f, 0.0f};
};

// The factory the mesh code calls; the caller owns the model and deletes it.
CollisionModel3D* newCollisionModel3D(bool isStatic = false);
