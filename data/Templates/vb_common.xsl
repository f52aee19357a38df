<?xml version="1.0" encoding="UTF-8"?>
<!-- Helpers shared by the shipped templates (included, never listed on its own). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <!-- A picture path of the document as a file URL: "/x/y.jpg" and "C:\x\y.jpg" both work. -->
  <xsl:template name="fileurl">
    <xsl:param name="path"/>
    <xsl:variable name="p" select="translate($path, '\', '/')"/>
    <xsl:choose>
      <xsl:when test="starts-with($p, '//')"><xsl:value-of select="concat('file:', $p)"/></xsl:when>
      <xsl:when test="starts-with($p, '/')"><xsl:value-of select="concat('file://', $p)"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="concat('file:///', $p)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The title with its leading article when that is kept apart. -->
  <xsl:template name="fulltitle">
    <xsl:param name="section" select="."/>
    <xsl:if test="$section/titlethe!='' and not(starts-with($section/title, $section/titlethe))">
      <xsl:value-of select="$section/titlethe"/><xsl:text> </xsl:text>
    </xsl:if>
    <xsl:value-of select="$section/title"/>
  </xsl:template>

  <!-- A link only for web and mail addresses: "javascript:" and the like from book data stay text,
       also in saved pages opened in a browser. -->
  <xsl:template name="link">
    <xsl:param name="url"/>
    <xsl:param name="text"/>
    <xsl:variable name="scheme" select="translate(substring-before($url, ':'), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"/>
    <xsl:choose>
      <xsl:when test="$scheme='http' or $scheme='https' or $scheme='mailto'"><a href="{$url}"><xsl:value-of select="$text"/></a></xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A lookup value, linked when it has a web address. -->
  <xsl:template name="lookup">
    <xsl:param name="item"/>
    <xsl:call-template name="link">
      <xsl:with-param name="url" select="$item/url"/>
      <xsl:with-param name="text" select="$item/displayname"/>
    </xsl:call-template>
  </xsl:template>

  <!-- "A", "A and B", "A, B and C". -->
  <xsl:template name="people">
    <xsl:param name="credits"/>
    <xsl:param name="links" select="true()"/>
    <xsl:for-each select="$credits">
      <xsl:if test="position()!=1">
        <xsl:choose>
          <xsl:when test="position()=last()"><xsl:text> and </xsl:text></xsl:when>
          <xsl:otherwise><xsl:text>, </xsl:text></xsl:otherwise>
        </xsl:choose>
      </xsl:if>
      <xsl:choose>
        <xsl:when test="$links">
          <xsl:call-template name="link">
            <xsl:with-param name="url" select="person/url"/>
            <xsl:with-param name="text" select="person/displayname"/>
          </xsl:call-template>
        </xsl:when>
        <xsl:otherwise><xsl:value-of select="person/displayname"/></xsl:otherwise>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>

  <!-- Every value of a repeated lookup element, separated by commas. -->
  <xsl:template name="list">
    <xsl:param name="items"/>
    <xsl:for-each select="$items">
      <xsl:if test="position()!=1"><xsl:text>, </xsl:text></xsl:if>
      <xsl:value-of select="displayname"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="stars">
    <xsl:param name="count"/>
    <xsl:if test="$count &gt; 0">
      <xsl:text>&#9733;</xsl:text>
      <xsl:call-template name="stars"><xsl:with-param name="count" select="$count - 1"/></xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- Rating out of ten as stars with the number. -->
  <xsl:template name="rating">
    <xsl:param name="value"/>
    <!-- At most ten stars: a damaged or hand-made value of thousands would recurse too deep. -->
    <span class="stars"><xsl:call-template name="stars">
      <xsl:with-param name="count" select="number($value) * (number($value) &lt;= 10) + 10 * (number($value) &gt; 10)"/></xsl:call-template></span>
    <xsl:text> </xsl:text><span class="dim">(<xsl:value-of select="$value"/>)</span>
  </xsl:template>

  <!-- Every credit role other than the authors, grouped as "Role: names". -->
  <xsl:template name="othercredits">
    <xsl:param name="credits"/>
    <xsl:for-each select="$credits[role!='Author']">
      <xsl:if test="not(preceding-sibling::credit[role=current()/role])">
        <tr><td class="label"><xsl:value-of select="role"/></td>
          <td class="value"><xsl:call-template name="people">
            <xsl:with-param name="credits" select="$credits[role=current()/role]"/></xsl:call-template></td></tr>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>

  <!-- A label and value row, only when there is a value. -->
  <xsl:template name="row">
    <xsl:param name="label"/>
    <xsl:param name="value"/>
    <xsl:if test="string($value)!=''">
      <tr><td class="label"><xsl:value-of select="$label"/></td><td class="value"><xsl:value-of select="$value"/></td></tr>
    </xsl:if>
  </xsl:template>

  <!-- The user's label of a field, from the document's metadata. -->
  <xsl:template name="label">
    <xsl:param name="name"/>
    <xsl:value-of select="/bookinfo/bookmetadata/field[@name=$name]/@label"/>
  </xsl:template>

  <!-- A row labelled with the user's name of a field, only when there is a value. -->
  <xsl:template name="frow">
    <xsl:param name="name"/>
    <xsl:param name="value"/>
    <xsl:if test="string($value)!=''">
      <tr><td class="label"><xsl:value-of select="/bookinfo/bookmetadata/field[@name=$name]/@label"/></td>
        <td class="value"><xsl:value-of select="$value"/></td></tr>
    </xsl:if>
  </xsl:template>

  <!-- The extension of a file name with its dot (".jpg"), empty when it has none. -->
  <xsl:template name="extension">
    <xsl:param name="name"/>
    <xsl:variable name="rest" select="substring-after(translate($name, '\', '/'), '.')"/>
    <xsl:choose>
      <xsl:when test="$rest = ''"/>
      <xsl:when test="contains($rest, '.')">
        <xsl:call-template name="extension"><xsl:with-param name="name" select="$rest"/></xsl:call-template>
      </xsl:when>
      <xsl:when test="contains($rest, '/')"/>
      <xsl:otherwise><xsl:value-of select="concat('.', $rest)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Where an exported page finds a cover: the copy in "images" or the original file.
       kind is "f" (front), "b" (back) or "t" (thumbnail); prefix leads to the export folder. -->
  <xsl:template name="exportimage">
    <xsl:param name="path"/>
    <xsl:param name="kind"/>
    <xsl:param name="absolute"/>
    <xsl:param name="prefix"/>
    <xsl:choose>
      <xsl:when test="$kind = 't'"><xsl:value-of select="concat($prefix, 'images/', id, 't.jpg')"/></xsl:when>
      <xsl:when test="$absolute"><xsl:call-template name="fileurl"><xsl:with-param name="path" select="$path"/></xsl:call-template></xsl:when>
      <xsl:otherwise>
        <xsl:variable name="ext"><xsl:call-template name="extension"><xsl:with-param name="name" select="$path"/></xsl:call-template></xsl:variable>
        <xsl:value-of select="concat($prefix, 'images/', id, $kind, $ext)"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
