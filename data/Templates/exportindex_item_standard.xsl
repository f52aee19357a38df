<?xml version="1.0" encoding="UTF-8"?>
<!-- HTML export index page: a table of every book with thumbnails and links to the detail pages. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-public="-//W3C//DTD HTML 4.01 Transitional//EN"/>
  <xsl:param name="details" select="true()"/>
  <xsl:param name="absolutelinks" select="false()"/>
  <xsl:param name="thumbnails" select="false()"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>My Books</title>
        <link rel="stylesheet" type="text/css" href="exportindex_item_standard.css"/>
      </head>
      <body>
        <h1>My Books</h1>
        <div class="dim"><xsl:value-of select="count(bookinfo/booklist/book)"/> books</div>
        <br/>
        <table class="books" cellspacing="0" cellpadding="6" width="100%">
          <tr>
            <xsl:if test="$thumbnails"><th>&#160;</th></xsl:if>
            <th>Title</th><th>Author</th><th>Publisher</th><th>Year</th><th>Genre</th>
          </tr>
          <xsl:for-each select="bookinfo/booklist/book">
            <xsl:variable name="main" select="mainsection"/>
            <tr>
              <xsl:if test="position() mod 2 = 0"><xsl:attribute name="class">shade</xsl:attribute></xsl:if>
              <xsl:if test="$thumbnails">
                <td width="64">
                  <xsl:if test="coverfront!=''">
                    <xsl:variable name="src"><xsl:call-template name="exportimage">
                      <xsl:with-param name="path" select="coverfront"/><xsl:with-param name="kind" select="'t'"/>
                      <xsl:with-param name="absolute" select="$absolutelinks"/><xsl:with-param name="prefix" select="''"/></xsl:call-template></xsl:variable>
                    <img src="{$src}" alt=""/>
                  </xsl:if>
                </td>
              </xsl:if>
              <td>
                <xsl:choose>
                  <xsl:when test="$details"><a href="details/{id}.html"><b><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template></b></a></xsl:when>
                  <xsl:otherwise><b><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template></b></xsl:otherwise>
                </xsl:choose>
                <xsl:if test="$main/subtitle!=''"><br/><span class="dim"><xsl:value-of select="$main/subtitle"/></span></xsl:if>
              </td>
              <td><xsl:call-template name="people"><xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/></xsl:call-template></td>
              <td><xsl:value-of select="publisher/displayname"/></td>
              <td><xsl:value-of select="publicationdate/year/displayname"/></td>
              <td><xsl:call-template name="list"><xsl:with-param name="items" select="genres/genre"/></xsl:call-template></td>
            </tr>
          </xsl:for-each>
        </table>
        <div class="footer">Made with Vellumbrix Book Curatrix &#183; <xsl:value-of select="bookinfo/@creationdate"/></div>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
